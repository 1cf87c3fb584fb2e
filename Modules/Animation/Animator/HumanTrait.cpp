#include "Modules/Animation/Animator/HumanTrait.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/Human/FingerTraits.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace HumanTrait
{
namespace
{
const char* const kFingerDoFNames[kFingerMusclesPerFinger] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

struct NameLists
{
    dynamic_array<core::string> muscles;
    dynamic_array<core::string> internalBones;
    dynamic_array<core::string> scriptBones;
};
NameLists* s_Names = nullptr;

// Script bones 0 to 8 are internal 0 to 8, 9 to 53 internal 10 to 54, and 54 is internal 9
// (UpperChest, appended to the script numbering after the others).
int32_t ScriptToInternalUnchecked(int32_t scriptBone)
{
    if (scriptBone < kUpperChest)
        return scriptBone;
    return scriptBone == kBoneCount - 1 ? int32_t(kUpperChest) : scriptBone + 1;
}

bool InBoneRange(int32_t bone) { return bone >= 0 && bone < kBoneCount; }

core::string FingerBoneName(const char* side, int32_t fingerBone)
{
    core::string name(side, kMemString);
    if (fingerBone < 0 || fingerBone >= kHandBoneCount)
        return name;
    name += GetFingerName(fingerBone / kPhalangeCount);
    name += " ";
    name += GetPhalangeName(fingerBone % kPhalangeCount);
    return name;
}

core::string FingerMuscleName(const char* side, int32_t fingerMuscle)
{
    core::string name(side, kMemString);
    name += GetFingerName(fingerMuscle / kFingerMusclesPerFinger);
    name += " ";
    name += kFingerDoFNames[fingerMuscle % kFingerMusclesPerFinger];
    return name;
}

dynamic_array<core::string> CopyOf(const dynamic_array<core::string>* list)
{
    dynamic_array<core::string> copy;
    if (list != nullptr)
        for (const core::string& name : *list)
            copy.push_back(name);
    return copy;
}

// The default limit record of the bone that drives muscle m, and m's axis on it; null when m
// drives no bone or is none of the bone's three muscles.
const HumanBoneDefault* DefaultLimitOf(int32_t muscle, int32_t& axis)
{
    int32_t bone = BoneFromMuscle(muscle);
    if (bone < 0)
        return nullptr;
    axis = -1;
    for (int32_t dof = 0; dof < 3; ++dof)
        if (MuscleFromBone(bone, dof) == muscle)
            axis = dof;
    if (axis < 0)
        return nullptr;
    if (muscle < int32_t(kHumanMuscleCount))
        return GetHumanBoneDefault(bone);
    return &GetFingerAxesDefinition(bone < kFirstRightFingerBone ? bone - kFirstLeftFingerBone : bone - kFirstRightFingerBone);
}
}

void InitializeNames()
{
    if (s_Names != nullptr)
        return;
    s_Names = TOVAN_NEW(NameLists, kMemString)();
    for (int32_t m = 0; m < kMuscleCount; ++m)
    {
        if (m < int32_t(kHumanMuscleCount))
            s_Names->muscles.push_back(core::string(::GetMuscleName(m), kMemString));
        else if (m < int32_t(kHumanMuscleCount) + 20)
            s_Names->muscles.push_back(FingerMuscleName("Left ", m - int32_t(kHumanMuscleCount)));
        else
            s_Names->muscles.push_back(FingerMuscleName("Right ", m - int32_t(kHumanMuscleCount) - 20));
    }
    for (int32_t b = 0; b < kBoneCount; ++b)
        s_Names->internalBones.push_back(GetInternalBoneName(b));
    for (int32_t s = 0; s < kBoneCount; ++s)
        s_Names->scriptBones.push_back(s_Names->internalBones[ScriptToInternalUnchecked(s)]);
}

void CleanupNames()
{
    if (s_Names != nullptr)
        TOVAN_DELETE(s_Names, kMemString);
    s_Names = nullptr;
}

dynamic_array<core::string> GetMuscleNames() { return CopyOf(s_Names != nullptr ? &s_Names->muscles : nullptr); }
dynamic_array<core::string> GetBoneNames() { return CopyOf(s_Names != nullptr ? &s_Names->scriptBones : nullptr); }
dynamic_array<core::string> GetInternalBoneNames() { return CopyOf(s_Names != nullptr ? &s_Names->internalBones : nullptr); }

core::string GetInternalBoneName(int32_t bone)
{
    if (bone < 0 || bone >= kBoneCount)
        return core::string(kMemString);
    if (bone < kBodyBoneCount)
        return BodyBoneName(bone);
    return bone < kFirstRightFingerBone ? LeftFingerBoneName(bone - kFirstLeftFingerBone) : RightFingerBoneName(bone - kFirstRightFingerBone);
}

core::string GetMuscleName(int32_t muscle)
{
    if (s_Names == nullptr || muscle < 0 || muscle >= kMuscleCount)
        return core::string(kMemString);
    return s_Names->muscles[muscle];
}

bool RequiredBone(int32_t bone) { return bone >= 0 && bone < kBodyBoneCount && IsRequiredHumanBone(bone); }

int32_t RequiredBoneCount() { return kRequiredBoneCount; }

int32_t MuscleFromBone(int32_t bone, int32_t dof)
{
    if (dof < 0 || dof > 2 || !InBoneRange(bone))
        return -1;
    if (bone < kBodyBoneCount)
        return ::MuscleFromBone(bone, dof);
    bool left = bone < kFirstRightFingerBone;
    int32_t fingerMuscle = Hand::GetMuscleIndex(bone - (left ? kFirstLeftFingerBone : kFirstRightFingerBone), dof);
    if (fingerMuscle < 0)
        return -1;
    return fingerMuscle + int32_t(kHumanMuscleCount) + (left ? 0 : 20);
}

int32_t BoneFromMuscle(int32_t muscle)
{
    if (muscle < 0 || muscle >= kMuscleCount)
        return -1;
    if (muscle < int32_t(kHumanMuscleCount))
        return ::BoneFromMuscle(muscle);
    bool left = muscle < int32_t(kHumanMuscleCount) + 20;
    int32_t fingerBone = Hand::GetMuscleBone(muscle - int32_t(kHumanMuscleCount) - (left ? 0 : 20));
    if (fingerBone < 0)
        return -1;
    return fingerBone + (left ? kFirstLeftFingerBone : kFirstRightFingerBone);
}

int32_t GetParentBone(int32_t bone) { return InBoneRange(bone) ? GetParentHumanBone(bone) : -1; }

float GetMuscleDefaultMin(int32_t muscle)
{
    int32_t axis = -1;
    const HumanBoneDefault* limits = DefaultLimitOf(muscle, axis);
    return limits != nullptr ? limits->m_MinDegrees[axis] : 0.0f;
}

float GetMuscleDefaultMax(int32_t muscle)
{
    int32_t axis = -1;
    const HumanBoneDefault* limits = DefaultLimitOf(muscle, axis);
    return limits != nullptr ? limits->m_MaxDegrees[axis] : 0.0f;
}

int32_t ScriptToInternalBone(int32_t scriptBone) { return InBoneRange(scriptBone) ? ScriptToInternalUnchecked(scriptBone) : -1; }

int32_t InternalToScriptBone(int32_t bone)
{
    if (!InBoneRange(bone))
        return -1;
    if (bone < kUpperChest)
        return bone;
    return bone == kUpperChest ? kBoneCount - 1 : bone - 1;
}

core::string BodyBoneName(int32_t bone)
{
    const char* name = GetHumanBoneName(bone);
    return core::string(name != nullptr ? name : "", kMemString);
}

core::string LeftFingerBoneName(int32_t fingerBone) { return FingerBoneName("Left ", fingerBone); }
core::string RightFingerBoneName(int32_t fingerBone) { return FingerBoneName("Right ", fingerBone); }
}
