/*
 * Pairs each name of a fixed list with its CRC-32, so that callers fetch an id by index. The first
 * lookup with a valid index builds the table inside a function-local static, and later lookups
 * read that same copy. An entry's index is simply its place in kNames, which ties the list's order
 * to the index constants in the header.
 */
#include "Runtime/Animation/AnimationNameIdTable.h"
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Counting from 0, "GravityWeight" stands at 43, as kGravityWeightNameIndex expects; a name
// inserted before it would break that. A list shorter than the count would end in null pointers,
// which strlen cannot take.
const char* const kNames[kAnimationNameIdCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value",
    "MinMin", "MinMax", "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD",
    "RangeE", "WeightA", "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD",
    "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight",
    "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO",
    "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
    "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT",
    "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt",
    "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT",
    "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ",
    "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX",
    "PlantFeet", "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ",
    "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ",
    "DynamicCurve",
};

AnimationNameIdTable MakeTable()
{
    AnimationNameIdTable table;
    BuildAnimationNameIdTable(table);
    return table;
}
}

void BuildAnimationNameIdTable(AnimationNameIdTable& table)
{
    memset(&table, 0, sizeof(table));
    for (uint32_t i = 0; i < kAnimationNameIdCount; ++i)
    {
        table.entries[i].id = ComputeCRC32(kNames[i], strlen(kNames[i]));
        // The names are string literals, so the table keeps bare pointers and frees nothing.
        table.entries[i].name = kNames[i];
    }
}

const AnimationNameIdTable& GetAnimationNameIdTable()
{
    // A function-local static is initialised exactly once even when threads race the first call.
    static const AnimationNameIdTable s_Table = MakeTable();
    return s_Table;
}

uint32_t GetAnimationNameId(uint32_t index)
{
    // Index 102 is the last valid one; 103 logs an error and yields 0.
    if (index >= kAnimationNameIdCount)
    {
        ErrorStringFormat("Animation name id %u is out of range (the table has %u entries).", index, kAnimationNameIdCount);
        return 0;
    }
    return GetAnimationNameIdTable().entries[index].id;
}
