/*
 * Builds rigs, avatars and clip sets in memory, so that binding code can be tested without
 * imported assets. Node paths and transform binding paths go through the same hash, which lets a
 * set's bindings be matched to an avatar's nodes. Each helper allocates from its own heap and
 * frees its parts in its destructor, so bindings made from one must not use it after it goes out
 * of scope. A clip set has no path index until one is asked for, and generic bindings come from
 * the global property binding cache, which has to exist by then.
 */
#include "Modules/Animation/Tests/AnimatorBindingFixture.h"
#include <cstring>
#include "Modules/Animation/Bindings/ClipSetPathIndex.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Core/Hash/CRC32.h"

namespace bindingtest
{
// The empty path of the root is given the hash 0 outright, the value the hierarchy walk is
// expected to report for its root.
uint32_t PathHash(const char* path)
{
    return path[0] == '\0' ? 0u : ComputeCRC32(path, std::strlen(path));
}

// Nodes keep the order they are given in, so a parent is an index into the same list.
TestAvatar::TestAvatar(std::vector<RigNode> nodes, std::vector<const char*> humanPaths)
{
    const uint32_t count = uint32_t(nodes.size());
    m_Skeleton = CreateSkeleton(count, 0, m_Heap);
    m_Pose = CreateSkeletonPose(*m_Skeleton, m_Heap);
    m_NameIDs = AnimationNewArray<uint32_t>(m_Heap, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        m_Skeleton->m_Node[i].m_ParentId = nodes[i].parent;
        m_Skeleton->m_ID[i] = PathHash(nodes[i].path);
        // Name ids are the hash of the node's own name: a transform moved up under the root keeps it.
        const char* name = std::strrchr(nodes[i].path, '/');
        // For "A/C" the node id is the hash of "A/C" and the name id the hash of "C"; "A" has no
        // slash, so both are the same.
        m_NameIDs[i] = PathHash(name != nullptr ? name + 1 : nodes[i].path);
    }
    if (!humanPaths.empty())
    {
        m_HumanSkeleton = CreateSkeleton(uint32_t(humanPaths.size()), 0, m_Heap);
        for (uint32_t i = 0; i < humanPaths.size(); ++i)
        {
            // Human bones form a single chain in list order, whatever their paths say:
            // {"Hips/Spine", "Hips"} makes Hips the child of Spine here.
            m_HumanSkeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
            m_HumanSkeleton->m_ID[i] = PathHash(humanPaths[i]);
        }
        m_HumanPose = CreateSkeletonPose(*m_HumanSkeleton, m_Heap);
        m_Human = CreateHuman(m_HumanSkeleton, m_HumanPose, 0, 0, m_Heap);
    }
    m_Constant = CreateAvatarConstant(m_Skeleton, m_Pose, nullptr, m_Human, nullptr, -1, xform(), m_Heap);
    m_Constant->m_SkeletonNameIDArray.Set(m_NameIDs);
    m_Constant->m_SkeletonNameIDCount = count;
}

// The constant goes first because it refers to the parts freed after it, which are released in
// reverse order of creation.
TestAvatar::~TestAvatar()
{
    DestroyAvatarConstant(m_Constant, m_Heap);
    DestroyHuman(m_Human, m_Heap);
    DestroySkeletonPose(m_HumanPose, m_Heap);
    DestroySkeleton(m_HumanSkeleton, m_Heap);
    m_Heap.Deallocate(m_NameIDs);
    DestroySkeletonPose(m_Pose, m_Heap);
    DestroySkeleton(m_Skeleton, m_Heap);
}

int32_t TestAvatar::Node(const char* path) const
{
    return m_Skeleton->FindNodeIndex(PathHash(path));
}

// The set points into the member vectors, so they must be complete before their data is taken and
// must not grow afterwards.
TestClipSet::TestClipSet(std::vector<TransformBindingDef> transforms, int32_t animatedCount, std::vector<float> constants,
    std::vector<GenericBinding> floats, std::vector<GenericBinding> objectReferences)
    : m_Constants(std::move(constants)), m_Floats(std::move(floats)), m_ObjectReferences(std::move(objectReferences))
{
    for (const TransformBindingDef& t : transforms)
        m_Transforms.push_back(TransformBindingEntry{PathHash(t.path), t.channel});
    // Has to equal the number of entries the loops below write, or they run past the array.
    const uint32_t total = uint32_t(m_Floats.size() + m_ObjectReferences.size() + m_Transforms.size());
    m_Table.m_ValueConstant = CreateValueArrayConstant(kFloatType, total, m_Heap);
    ValueConstant* values = m_Table.m_ValueConstant->m_ValueArray.Get();
    uint32_t n = 0;
    for (size_t i = 0; i < m_Floats.size(); ++i)
        values[n++] = ValueConstant{m_Floats[i].attribute, kFloatType, uint32_t(i)};
    for (size_t i = 0; i < m_ObjectReferences.size(); ++i)
        values[n++] = ValueConstant{m_ObjectReferences[i].attribute, kIntType, uint32_t(i)};
    // Each type counts on its own: position, rotation, position get 0, 0, 1. Euler channels fall
    // into the last branch and share the quaternion count.
    uint32_t positions = 0, rotations = 0, scales = 0;
    for (const TransformBindingEntry& t : m_Transforms)
    {
        if (t.channel == kBindTransformPosition)
            values[n++] = ValueConstant{t.path, kPositionType, positions++};
        else if (t.channel == kBindTransformScale)
            values[n++] = ValueConstant{t.path, kScaleType, scales++};
        else
            values[n++] = ValueConstant{t.path, kQuaternionType, rotations++};
    }
    m_Set.transformBindingCount = m_Transforms.size();
    m_Set.transformBindings = m_Transforms.data();
    m_Set.animatedTransformCount = animatedCount;
    m_Set.constantValueCount = m_Constants.size();
    m_Set.constantValues = m_Constants.data();
    m_Set.floatBindingCount = m_Floats.size();
    m_Set.floatBindings = m_Floats.data();
    m_Set.objectReferenceBindingCount = m_ObjectReferences.size();
    m_Set.objectReferenceBindings = m_ObjectReferences.data();
    m_Set.clipBindings = &m_Table;
}

TestClipSet::~TestClipSet()
{
    DestroyClipSetPathIndex(m_Set.pathIndex, m_Heap);
    DestroyValueArrayConstant(m_Table.m_ValueConstant, m_Heap);
}

// A second call keeps the index already made, which would otherwise leak.
void TestClipSet::IndexPaths()
{
    if (m_Set.pathIndex == nullptr)
        m_Set.pathIndex = CreateClipSetPathIndex(m_Set, m_Heap);
}

GenericBinding AnimatorBindingTest::FloatBinding(const char* path, const RTTI* type, const char* attribute, bool objectReference)
{
    GenericBinding binding;
    GetPropertyBindingCache()->CreateGenericBinding(path, type, kInstanceIDNone, attribute, objectReference, binding);
    return binding;
}
}
