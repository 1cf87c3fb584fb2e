#pragma once
// Hand-made avatars and clip sets for the Animator binding tests. An avatar names its rig nodes
// by path ("" for the root); a clip set lists transform bindings by path and channel, the values
// of its constant ones, and float and object-reference bindings.
#include <vector>
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Runtime/Testing/Animation/CurveBindingFixture.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipValues.h"

struct AvatarConstant;
struct Human;
struct Skeleton;
struct SkeletonPose;

namespace bindingtest
{
uint32_t PathHash(const char* path);

struct RigNode
{
    const char* path;
    int32_t parent;
};

// A rig whose node ids are the hashes of the given paths and whose skeleton name ids are the
// hashes of the nodes' own names. The human
// skeleton, when paths are given, holds those nodes (its first one is the first human bone).
class TestAvatar
{
public:
    TestAvatar(std::vector<RigNode> nodes, std::vector<const char*> humanPaths = {});
    ~TestAvatar();
    TestAvatar(const TestAvatar&) = delete;
    TestAvatar& operator=(const TestAvatar&) = delete;

    const AvatarConstant& Constant() const { return *m_Constant; }
    AvatarConstant& Constant() { return *m_Constant; }
    SkeletonPose& Pose() { return *m_Pose; }
    int32_t Node(const char* path) const;

private:
    LabelAllocator m_Heap{kMemAnimation};
    Skeleton* m_Skeleton = nullptr;
    SkeletonPose* m_Pose = nullptr;
    uint32_t* m_NameIDs = nullptr;
    Skeleton* m_HumanSkeleton = nullptr;
    SkeletonPose* m_HumanPose = nullptr;
    Human* m_Human = nullptr;
    AvatarConstant* m_Constant = nullptr;
};

struct TransformBindingDef
{
    const char* path;
    uint32_t channel;
};

// An AnimatorClipSet laid out as the clip-set builder lays one out: the first `animatedCount`
// transform bindings animated, the rest constant with `constants`; the value constant lists the
// floats, the object references, then the transforms.
class TestClipSet
{
public:
    TestClipSet(std::vector<TransformBindingDef> transforms, int32_t animatedCount, std::vector<float> constants,
        std::vector<GenericBinding> floats = {}, std::vector<GenericBinding> objectReferences = {});
    ~TestClipSet();
    TestClipSet(const TestClipSet&) = delete;
    TestClipSet& operator=(const TestClipSet&) = delete;

    const AnimatorClipSet& Set() const { return m_Set; }
    // Gives the set the path index a laid-out set has (freed with the set).
    void IndexPaths();

private:
    LabelAllocator m_Heap{kMemAnimation};
    std::vector<TransformBindingEntry> m_Transforms;
    std::vector<float> m_Constants;
    std::vector<GenericBinding> m_Floats;
    std::vector<GenericBinding> m_ObjectReferences;
    ClipBindingTable m_Table;
    AnimatorClipSet m_Set;
};

class AnimatorBindingTest : public CurveBindingTest
{
protected:
    GenericBinding FloatBinding(const char* path, const RTTI* type, const char* attribute, bool objectReference = false);

    LabelAllocator heap{kMemAnimation};
};
}
