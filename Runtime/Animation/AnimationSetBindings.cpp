/*
 * Builds the slot names in a fixed order, then a table of their CRCs sorted for binary search.
 * InitAnimationSetBindings has to run before lookups by CRC can succeed. Names and table are
 * separate static state: clearing the names frees the strings, while CRC lookups go on working
 * from the table.
 */
#include "Runtime/Animation/AnimationSetBindings.h"
#include <algorithm>
#include "Runtime/Animation/Human/FingerTraits.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

namespace
{
struct SlotCRC
{
    uint32_t slot;
    uint32_t crc;
};

dynamic_array<core::string> s_Names(kMemDynamicArray);
SlotCRC s_Table[kAnimationSetSlotCount];
bool s_TableBuilt = false;

const char* const kAxisSuffixes[4] = {".x", ".y", ".z", ".w"};

// Writes one name per lane and moves the caller's slot past them: "MotionT" with 3 lanes at slot 0
// fills "MotionT.x" to "MotionT.z" and leaves slot at 3. At most 4 lanes have a suffix.
void AppendVectorNames(core::string* names, int32_t& slot, const char* prefix, int32_t lanes)
{
    for (int32_t lane = 0; lane < lanes; ++lane)
    {
        names[slot] = prefix;
        names[slot++] += kAxisSuffixes[lane];
    }
}

void AppendTransformNames(core::string* names, int32_t& slot, const char* bone)
{
    core::string t(bone);
    t += "T";
    core::string q(bone);
    q += "Q";
    AppendVectorNames(names, slot, t.c_str(), 3);
    AppendVectorNames(names, slot, q.c_str(), 4);
}
}

// The order of the blocks defines the slot numbers. Each transform takes 7 slots (3 for T, 4 for
// Q), so Motion starts at 0, Root at 7, the feet and hands at 14, and the muscles at 42. Writes
// are not checked against the list's size, so the blocks must add up to kAnimationSetSlotCount.
void BuildAnimationSetNames()
{
    s_Names.resize(kAnimationSetSlotCount);
    core::string* names = s_Names.data();
    int32_t slot = 0;
    AppendTransformNames(names, slot, "Motion");
    AppendTransformNames(names, slot, "Root");
    for (int32_t bone : {kLeftFoot, kRightFoot, kLeftHand, kRightHand})
        AppendTransformNames(names, slot, GetHumanBoneName(bone));
    for (int32_t muscle = 0; muscle < int32_t(kHumanMuscleCount); ++muscle)
        names[slot++] = GetMuscleName(muscle);
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (int32_t finger = 0; finger < kFingerCount; ++finger)
            for (int32_t muscle = 0; muscle < kFingerMusclesPerFinger; ++muscle)
            {
                names[slot] = hand;
                names[slot] += GetFingerName(finger);
                names[slot] += ".";
                // Only the last append advances slot, so all four pieces land in one name.
                names[slot++] += GetFingerMuscleName(muscle);
            }
    for (int32_t tdof = 0; tdof < kHumanTDoFCount; ++tdof)
    {
        core::string prefix(GetHumanBoneName(GetTDoFBone(tdof)));
        prefix += "TDOF";
        AppendVectorNames(names, slot, prefix.c_str(), 3);
    }
}

void InitAnimationSetBindings()
{
    BuildAnimationSetNames();
    for (int32_t i = 0; i < kAnimationSetSlotCount; ++i)
        s_Table[i] = SlotCRC{uint32_t(i), ComputeCRC32(s_Names[i].c_str(), s_Names[i].size())};
    // Sorting breaks the link between position and slot, which is why each entry carries its slot
    // number.
    std::sort(s_Table, s_Table + kAnimationSetSlotCount, [](const SlotCRC& a, const SlotCRC& b) { return a.crc < b.crc; });
    s_TableBuilt = true;
}

int32_t FindAnimationSetSlot(uint32_t crc)
{
    // Before the build the table is all zeros, and a CRC of 0 would wrongly match slot 0.
    if (!s_TableBuilt)
        return -1;
    // The first entry with this CRC in the sorted table.
    const SlotCRC* end = s_Table + kAnimationSetSlotCount;
    const SlotCRC* found = std::lower_bound(static_cast<const SlotCRC*>(s_Table), end, crc, [](const SlotCRC& entry, uint32_t value) { return entry.crc < value; });
    // A CRC above every entry gives end, which must not be read.
    return found != end && found->crc == crc ? int32_t(found->slot) : -1;
}

const core::string& GetAnimationSetSlotName(int32_t slot)
{
    static const core::string kEmpty;
    // Tests the list's current size, not the constant, because the list is empty before the build
    // and after clearing.
    if (slot < 0 || size_t(slot) >= s_Names.size())
        return kEmpty;
    return s_Names[slot];
}

void ClearAnimationSetNames()
{
    s_Names.clear_dealloc();
}

int32_t GetAnimationSetNameCount() { return int32_t(s_Names.size()); }

void RegisterAnimationNameConversions()
{
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    RegisterAllowNameConversion("StateConstant", "m_ID", "m_PathID");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
}
