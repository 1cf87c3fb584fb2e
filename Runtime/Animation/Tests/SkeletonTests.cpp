/*
 * Checks how skeletons and poses are stored, validated, created, copied and converted between
 * local and global space. The storage tests send a skeleton through a stream, with a plain and a
 * type-tree-driven read, and through a blob that is used in place. The operation tests compare
 * results with known values or one code path with another, often bit for bit. Chain skeletons give
 * node i the parent i - 1 and the identifier 100 + i, which the expected numbers rely on. Whatever
 * is created on the heap allocator is destroyed with the same one.
 */
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include "Runtime/Animation/Tests/SkeletonTestHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// With reduce set, the writer may point equal arrays at one stored copy; without it they are
// written separately.
dynamic_array<uint8_t> WriteBlob(Skeleton& skeleton, bool reduce = false)
{
    dynamic_array<uint8_t> blob;
    BlobWrite writer(blob);
    writer.SetReduceCopies(reduce);
    writer.Transfer(skeleton, "Base");
    return blob;
}

// The bytes carry no alignment promise for a 64-bit load, so the value is copied out. An offset
// counts from the position of its own field: the target lies at `at` plus the result.
int64_t StoredOffset(const dynamic_array<uint8_t>& blob, size_t at)
{
    int64_t offset;
    memcpy(&offset, blob.data() + at, 8);
    return offset;
}
}

TEST(Skeleton, StoredSizes)
{
    LabelAllocator heap(kMemAnimation);
    xform x;
    // The stream packs ten floats, 3 for t, 4 for q and 3 for s, into 40 bytes. The blob below
    // takes 48, which is three lanes of 16 bytes.
    EXPECT_EQ(Write(x, heap).size(), 40u);
    dynamic_array<uint8_t> blob;
    BlobWrite writer(blob);
    writer.Transfer(x, "Base");
    EXPECT_EQ(blob.size(), 48u);

    Skeleton empty;
    // The 40 bytes are a count at 0, offsets at 8 and 16, a count at 24 and an offset at 32, with
    // counts padded so that the 8-byte offsets stay aligned.
    EXPECT_EQ(WriteBlob(empty).size(), 40u);
    SkeletonPose pose;
    dynamic_array<uint8_t> poseBlob;
    BlobWrite poseWriter(poseBlob);
    poseWriter.Transfer(pose, "Base");
    EXPECT_EQ(poseBlob.size(), 16u);
    EXPECT_EQ(sizeof(Axes), 96u);
}

TEST(Skeleton, AnEmptySkeletonIsThreeCountsAndNullPointers)
{
    ChainedBlockAllocator pool(kMemAnimation);
    Skeleton empty;
    dynamic_array<uint8_t> bytes = Write(empty, pool);
    // Each of the three arrays is written as a 4-byte count followed by its elements, so empty
    // arrays leave only 3 * 4 bytes.
    ASSERT_EQ(bytes.size(), 12u);
    for (uint8_t byte : bytes)
        EXPECT_EQ(byte, 0);

    TypeTree types;
    Describe(empty, types);
    for (bool safe : {false, true})
    {
        Skeleton back;
        ASSERT_TRUE(safe ? SafeRead(types, bytes, back, pool) : Read(bytes, back, pool)) << safe;
        EXPECT_EQ(back.m_Count, 0u);
        EXPECT_EQ(back.m_AxesCount, 0u);
        EXPECT_TRUE(back.m_Node.IsNull() && back.m_ID.IsNull() && back.m_AxesArray.IsNull());
    }
    dynamic_array<uint8_t> blob = WriteBlob(empty);
    // These are the positions of the three offset fields; a stored 0 stands for a null pointer.
    for (size_t at : {8, 16, 32})
        EXPECT_EQ(StoredOffset(blob, at), 0) << at;
}

TEST(Skeleton, RoundTripsThroughEveryReadAndTheBlob)
{
    LabelAllocator heap(kMemAnimation);
    ChainedBlockAllocator pool(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(3, heap, true);
    // The changed values sit in the later axes entries, so an element size or stride that is off
    // shows up as a wrong value.
    skeleton->m_AxesArray[2].m_Length = 0.25f;
    skeleton->m_AxesArray[2].m_Type = 1;
    skeleton->m_AxesArray[1].m_Limit.m_Min = float3(-0.5f, -0.6f, -0.7f);
    dynamic_array<uint8_t> bytes = Write(*skeleton, heap);
    // The sum is 28 bytes for the nodes, 16 for the identifiers and 232 for the axes, 276 in all.
    // An Axes takes 76 bytes here against 96 in memory, so the stream is no plain copy of the
    // structure.
    EXPECT_EQ(bytes.size(), 4 + 3 * 8 + 4 + 3 * 4 + 4 + 3 * 76u);
    TypeTree types;
    Describe(*skeleton, types);
    EXPECT_STREQ(types.Root().FindChild("m_Node").FindChild("Array").FindChild("data").GetType(), "Node");
    EXPECT_STREQ(types.Root().FindChild("m_AxesArray").FindChild("Array").FindChild("data").FindChild("m_Type").GetType(), "unsigned int");

    // Both reads take the same bytes. The safe one also gets the type tree, so it depends on the
    // description made above.
    for (bool safe : {false, true})
    {
        Skeleton back;
        ASSERT_TRUE(safe ? SafeRead(types, bytes, back, pool) : Read(bytes, back, pool)) << safe;
        ASSERT_EQ(back.m_Count, 3u);
        ASSERT_EQ(back.m_AxesCount, 3u);
        EXPECT_TRUE(SkeletonIsValid(back));
        EXPECT_EQ(back.m_Node[2].m_ParentId, 1);
        EXPECT_EQ(back.m_ID[1], 101u);
        // Exact comparison is right, because the floats are stored and loaded without any
        // arithmetic.
        EXPECT_EQ(back.m_AxesArray[2].m_Length, 0.25f);
        EXPECT_EQ(back.m_AxesArray[2].m_Type, 1u);
        EXPECT_EQ(back.m_AxesArray[1].m_Limit.m_Min.z, -0.7f);
    }

    // The blob is one position-independent block: its copy reads the same.
    dynamic_array<uint8_t> blob = WriteBlob(*skeleton);
    dynamic_array<uint8_t> moved;
    // The 16 spare bytes leave room to move the start up to a 16-byte boundary. An address ending
    // in 8 becomes 8 + 15 = 23, and clearing the low four bits gives 16, so at most 15 bytes are
    // skipped.
    moved.resize(blob.size() + 16);
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(moved.data()) + 15) & ~uintptr_t(15));
    memcpy(at, blob.data(), blob.size());
    // Nothing is parsed or patched here: the arrays are found through offsets relative to their
    // fields, which still hold after the move.
    const Skeleton& copy = *reinterpret_cast<const Skeleton*>(at);
    EXPECT_EQ(copy.m_Count, 3u);
    EXPECT_EQ(copy.m_ID[2], 102u);
    EXPECT_EQ(copy.m_AxesArray[2].m_Length, 0.25f);
    DestroySkeleton(skeleton, heap);
}

TEST(Skeleton, IdenticalArraysShareOneCopyInABlob)
{
    LabelAllocator heap(kMemAnimation);
    // Identifiers equal to the nodes' bytes: (-1, -1) per node is eight 0xFF bytes, and so are
    // two identifiers 0xFFFFFFFF.
    Skeleton* skeleton = CreateSkeleton(2, 0, heap);
    // The second node's eight bytes stay unmatched, so the identifiers equal only the first half
    // of the node array, and that is enough for sharing.
    skeleton->m_ID[0] = skeleton->m_ID[1] = 0xFFFFFFFFu;
    dynamic_array<uint8_t> separate = WriteBlob(*skeleton, false);
    dynamic_array<uint8_t> reduced = WriteBlob(*skeleton, true);
    EXPECT_LT(reduced.size(), separate.size());
    // The node offset is stored at 8 and the identifier offset at 16. Adding each position to its
    // offset gives the absolute target, and equal targets mean one shared copy.
    EXPECT_EQ(8 + StoredOffset(reduced, 8), 16 + StoredOffset(reduced, 16));
    DestroySkeleton(skeleton, heap);
}

// Three nodes but two identifiers: every later read of the identifiers by node index would pass
// the array's end.
TEST(Skeleton, DifferingNodeAndIdentifierCountsFailTheRead)
{
    LabelAllocator heap(kMemAnimation);
    ChainedBlockAllocator pool(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(3, heap);
    TypeTree types;
    Describe(*skeleton, types);
    // Lowering the count makes the writer emit two nodes and two identifiers, while the arrays
    // still hold three. It is put back before the next write and before the skeleton is destroyed.
    skeleton->m_Count = 2;
    dynamic_array<uint8_t> ids = Write(*skeleton, heap);
    skeleton->m_Count = 3;
    dynamic_array<uint8_t> nodes = Write(*skeleton, heap);
    // Three nodes from one stream, the two identifiers and the axes count from the other.
    dynamic_array<uint8_t> bytes;
    // Takes the node count of 3 and its three 8-byte nodes, 28 bytes.
    bytes.assign(nodes.data(), nodes.data() + 4 + 3 * 8);
    // Skips the other stream's node count and two nodes, 20 bytes. What follows is the identifier
    // count of 2, the two identifiers and an axes count of 0, so the joined stream has 28 + 16 =
    // 44 bytes and is well formed apart from the mismatch.
    for (size_t i = 4 + 2 * 8; i < ids.size(); ++i)
        bytes.push_back(ids[i]);

    for (bool safe : {false, true})
    {
        // A new capture for each pass means each kind of read has to log the message itself.
        LogCapture log;
        Skeleton back;
        EXPECT_FALSE(safe ? SafeRead(types, bytes, back, pool) : Read(bytes, back, pool)) << safe;
        EXPECT_TRUE(log.Contains("3 nodes but 2 node identifiers")) << log.All();
        // A failed read must leave an empty skeleton, not the three nodes that came first in the
        // stream.
        EXPECT_EQ(back.m_Count, 0u);
        EXPECT_TRUE(back.m_Node.IsNull() && back.m_ID.IsNull());
    }
    DestroySkeleton(skeleton, heap);
}

TEST(Skeleton, ValidityOfLoadedIndices)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(3, heap, true);
    EXPECT_TRUE(SkeletonIsValid(*skeleton));
    // A parent must be -1 or an index below the node's own, which lets a single forward pass meet
    // parents first. It need not be the node just before: node 2 under node 0 is valid. For the
    // axes index, -1 means none, anything lower is rejected, and 3 is one past the last of three.
    struct Case { int node; int parent; int axes; bool valid; } cases[] = {
        {2, 2, 2, false},  // its own parent
        {1, 2, 1, false},  // parent after the node
        {1, -2, 1, false},
        {2, 0, 3, false},  // past the axes
        {2, 0, -1, true},
        {0, -1, -5, false},
    };
    for (const Case& c : cases)
    {
        // The node is restored after each case, so a verdict depends on that case alone.
        SkeletonNode saved = skeleton->m_Node[c.node];
        skeleton->m_Node[c.node].m_ParentId = c.parent;
        skeleton->m_Node[c.node].m_AxesId = c.axes;
        EXPECT_EQ(SkeletonIsValid(*skeleton), c.valid) << c.node << " " << c.parent << " " << c.axes;
        skeleton->m_Node[c.node] = saved;
    }
    DestroySkeleton(skeleton, heap);
}

TEST(SkeletonOperations, CreatedBlocksHoldTheirDefaults)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = CreateSkeleton(4, 0, heap);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_TRUE(skeleton->m_AxesArray.IsNull());
    for (uint32_t i = 0; i < 4; ++i)
    {
        // An axes index of -1 keeps a new skeleton valid while it has no axes array.
        EXPECT_EQ(skeleton->m_Node[i].m_AxesId, -1);
        EXPECT_EQ(skeleton->m_ID[i], 0u);
    }
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, heap);
    EXPECT_EQ(pose->m_Count, 4u);
    // A new pose starts at the identity, so nodes that are never written still hold a usable
    // rotation. The w lane of the scale is 1 as well, which matters wherever poses are compared
    // byte by byte.
    EXPECT_EQ(pose->m_X[3].q, float4(0, 0, 0, 1));
    EXPECT_EQ(pose->m_X[3].s.w, 1.0f);
    SkeletonMaskElement elements[2] = {{7, 0.5f}, {9, 1.0f}};
    SkeletonMask* mask = CreateSkeletonMask(2, elements, heap);
    EXPECT_EQ(mask->m_Data[1].m_PathHash, 9u);
    DestroySkeletonMask(mask, heap);
    DestroySkeletonPose(pose, heap);
    DestroySkeleton(skeleton, heap);
    // Destroying null is allowed, so callers need no check of their own.
    DestroySkeleton(nullptr, heap);
}

TEST(SkeletonOperations, CopiesAndMaps)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* ten = MakeChainSkeleton(10, heap);
    Skeleton* twelve = MakeChainSkeleton(12, heap);
    SkeletonPose* source = CreateSkeletonPose(*ten, heap);
    SkeletonPose* destination = CreateSkeletonPose(*twelve, heap);
    for (uint32_t i = 0; i < 10; ++i)
        source->m_X[i].t = float3(float(i), 0, 0);
    // The value -1 marks nodes the copy did not reach, since the source holds only 0 to 9 in x.
    for (uint32_t i = 0; i < 12; ++i)
        destination->m_X[i].t = float3(-1, -1, -1);
    // The poses differ in size, and only the 10 nodes they share are copied. Nodes 10 and 11 keep
    // their marker.
    SkeletonPoseCopy(*source, *destination);
    EXPECT_EQ(destination->m_X[9].t.x, 9.0f);
    EXPECT_EQ(destination->m_X[10].t.x, -1.0f);

    // Identifier 105 twice in the destination: the first one is found.
    twelve->m_ID[11] = 105;
    int32_t map[10];
    SkeletonBuildIndexMap(map, *ten, *twelve);
    EXPECT_EQ(map[5], 5);
    // Node 3 was the only holder of identifier 103, so source node 3 now has no match and maps to
    // -1.
    twelve->m_ID[3] = 999;
    SkeletonBuildIndexMap(map, *ten, *twelve);
    EXPECT_EQ(map[3], -1);
    // Two sources onto one destination node: the later one stays.
    map[7] = 2;
    int32_t reverse[12];
    // The result has one entry per destination node, so it needs 12 slots. Sources 2 and 7 both
    // point at node 2 and 7 comes later, so it stays. Node 3 has no source, and node 7 lost its
    // own when map[7] was redirected.
    SkeletonBuildReverseIndexMap(reverse, map, *ten, *twelve);
    EXPECT_EQ(reverse[2], 7);
    EXPECT_EQ(reverse[3], -1);
    EXPECT_EQ(reverse[7], -1);

    Skeleton* none = CreateSkeleton(0, 0, heap);
    SkeletonPose* nonePose = CreateSkeletonPose(*none, heap);
    // With no nodes the destination's array is null, and the copy has to leave it so.
    SkeletonPoseCopyByID(*ten, *source, *none, *nonePose);
    EXPECT_TRUE(nonePose->m_X.IsNull());

    // Node 6 climbs through 5, 4 and 3 to node 2, which holds 102. Node 1 has only identifiers 101
    // and 100 on its way to the root, so the search ends with -1.
    EXPECT_EQ(SkeletonFindAncestorWithID(*ten, 6, 102), 2);
    EXPECT_EQ(SkeletonFindAncestorWithID(*ten, 1, 102), -1);
    uint32_t masks[10] = {};
    // Both ends of a chain are flagged: from 4 to 4 marks one node, and from 3 to 1 marks three.
    SkeletonFlagChain(*ten, masks, 4, 4, 1);
    SkeletonFlagChain(*ten, masks, 3, 1, 2);
    EXPECT_EQ(masks[4], 1u);
    // The OR shows that no other bit was set on nodes 1 to 3; the AND below shows that nodes 2 and
    // 1 each carry the bit.
    EXPECT_EQ(masks[3] | masks[2] | masks[1], 2u);
    EXPECT_EQ(masks[2] & masks[1], 2u);
    EXPECT_EQ(masks[0], 0u);

    DestroySkeletonPose(nonePose, heap);
    DestroySkeleton(none, heap);
    DestroySkeletonPose(source, heap);
    DestroySkeletonPose(destination, heap);
    DestroySkeleton(ten, heap);
    DestroySkeleton(twelve, heap);
}

TEST(SkeletonOperations, GlobalAndLocalPosesConvertBothWays)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(6, heap);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, heap);
    SkeletonPose* back = CreateSkeletonPose(*skeleton, heap);
    for (uint32_t i = 0; i < 6; ++i)
    {
        local->m_X[i].t = float3(0.1f * i, 1.0f, -0.3f * i);
        // The x part of 1 keeps the axis from having zero length at any i, and the angle grows
        // along the chain so that no two nodes turn alike.
        local->m_X[i].q = AxisAngle(1.0f, float(i), 0.5f, 0.4f + 0.1f * i);
        local->m_X[i].s = float3(2.0f, 0.5f, 1.5f);
    }
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    SkeletonPoseComputeLocal(*skeleton, *global, *back);
    for (uint32_t i = 0; i < 6; ++i)
    {
        // Single precision relative to the global offsets the local ones were recovered from.
        float tolerance = 1e-5f * (1.0f + Distance(global->m_X[i].t, float3()));
        for (int lane = 0; lane < 3; ++lane)
        {
            EXPECT_NEAR(back->m_X[i].t[lane], local->m_X[i].t[lane], tolerance) << i;
            EXPECT_NEAR(back->m_X[i].s[lane], local->m_X[i].s[lane], 1e-5f) << i;
        }
        // A quaternion and its negative are the same rotation, so the comparison must ignore the
        // sign.
        EXPECT_LT(QuatDifference(back->m_X[i].q, local->m_X[i].q), 1e-5f) << i;
    }
    // The chain forms agree with the whole-pose ones.
    SkeletonPose* chain = CreateSkeletonPose(*skeleton, heap);
    // The stop of -1 lies above the root, so the walk covers all nodes from 0 to 5.
    SkeletonPoseComputeGlobalChain(*skeleton, *local, *chain, 5, -1);
    EXPECT_LT(Distance(chain->m_X[5].t, global->m_X[5].t), 1e-5f);
    // The first nodes alone: those bits, the rest untouched; a count past the end is the whole pass.
    SkeletonPose* first = CreateSkeletonPose(*skeleton, heap);
    SkeletonPoseComputeGlobalFirst(*skeleton, *local, *first, 3);
    EXPECT_EQ(std::memcmp(first->m_X.Get(), global->m_X.Get(), 3 * sizeof(xform)), 0);
    // Nodes 3 and 5 still show the values the pose was created with, so the pass ended after node
    // 2.
    EXPECT_EQ(first->m_X[3].t.x, 0.0f);
    EXPECT_EQ(first->m_X[5].q.w, 1.0f);
    SkeletonPoseComputeGlobalFirst(*skeleton, *local, *first, 100);
    EXPECT_EQ(std::memcmp(first->m_X.Get(), global->m_X.Get(), 6 * sizeof(xform)), 0);
    DestroySkeletonPose(first, heap);

    // A zero scale lane gives 0 in that lane of the child, never a NaN.
    global->m_X[2].s = float3(0.0f, 1.0f, 1.0f);
    // Node 3 is the child of node 2. Its local values come from undoing the parent's scale, and a
    // scale of 0 has no inverse, so the x lane needs a result of its own while y and z convert as
    // usual.
    SkeletonPoseComputeLocal(*skeleton, *global, *back);
    EXPECT_EQ(back->m_X[3].t.x, 0.0f);
    EXPECT_EQ(back->m_X[3].s.x, 0.0f);
    EXPECT_FALSE(std::isnan(back->m_X[3].t.y));

    DestroySkeletonPose(chain, heap);
    DestroySkeletonPose(back, heap);
    DestroySkeletonPose(global, heap);
    DestroySkeletonPose(local, heap);
    DestroySkeleton(skeleton, heap);
}

// Chains up to 64 nodes deep are walked on the stack and deeper ones on the heap; on either side
// of that depth, and below a stop, a chain gives the bits of the whole-pose pass.
TEST(SkeletonOperations, ChainsOfAnyDepthMatchTheWholePose)
{
    // Counting the nodes after the stop up to the last one, the cases walk 64, 65, 100, 63 and 64
    // nodes. With a stop of 36, for instance, these are nodes 37 to 99.
    struct Case { uint32_t count; int32_t stop; } cases[] = {{64, -1}, {65, -1}, {100, -1}, {100, 36}, {100, 35}};
    LabelAllocator heap(kMemAnimation);
    for (const Case& c : cases)
    {
        Skeleton* skeleton = MakeChainSkeleton(c.count, heap);
        SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
        SkeletonPose* global = CreateSkeletonPose(*skeleton, heap);
        SkeletonPose* chain = CreateSkeletonPose(*skeleton, heap);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            local->m_X[i].t = float3(0.01f * i, 0.1f, -0.02f);
            local->m_X[i].q = AxisAngle(0.3f, 1.0f, 0.2f, 0.05f * float(i % 7));
        }
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        // This pass fills only the rotations. Its result is kept as the reference for the
        // rotation-only chain further down, because the chain pose is reused in between.
        SkeletonPoseComputeGlobalQ(*skeleton, *local, *chain);
        SkeletonPose* rotations = CreateSkeletonPose(*skeleton, heap);
        SkeletonPoseCopy(*chain, *rotations);
        // Above the stop the chain reads the globals as they stand: they hold the whole pass's.
        SkeletonPoseCopy(*global, *chain);
        // Clears just the nodes the walk must fill, so copied values cannot pass for computed
        // ones. The stop node keeps its global, from which the walk continues.
        for (uint32_t i = c.stop < 0 ? 0 : uint32_t(c.stop) + 1; i < c.count; ++i)
            chain->m_X[i] = xform();
        SkeletonPoseComputeGlobalChain(*skeleton, *local, *chain, int32_t(c.count) - 1, c.stop);
        // The comparison spans the whole pose, so it also fails if the walk alters the stop or a
        // node above it.
        EXPECT_EQ(std::memcmp(chain->m_X.Get(), global->m_X.Get(), sizeof(xform) * c.count), 0) << c.count << " " << c.stop;
        SkeletonPoseCopy(*rotations, *chain);
        // Only the rotations are cleared, as the rotation-only walk has to leave translations and
        // scales as they are.
        for (uint32_t i = c.stop < 0 ? 0 : uint32_t(c.stop) + 1; i < c.count; ++i)
            chain->m_X[i].q = float4();
        SkeletonPoseComputeGlobalQChain(*skeleton, *local, *chain, int32_t(c.count) - 1, c.stop);
        EXPECT_EQ(std::memcmp(chain->m_X.Get(), rotations->m_X.Get(), sizeof(xform) * c.count), 0) << c.count << " " << c.stop;
        for (SkeletonPose* pose : {local, global, chain, rotations})
            DestroySkeletonPose(pose, heap);
        DestroySkeleton(skeleton, heap);
    }
}

TEST(SkeletonOperations, MatrixPosesMatchTheTransforms)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(3, heap);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, heap);
    for (uint32_t i = 0; i < 3; ++i)
    {
        local->m_X[i].t = float3(1.0f, 0.5f * i, 0.0f);
        local->m_X[i].q = AxisAngle(0.0f, 1.0f, 1.0f, 0.7f);
        // The scale is uniform on purpose: rotation under uneven scale would put shear into the
        // matrix product, and a transform of translation, rotation and scale cannot express shear.
        local->m_X[i].s = float3(1.5f, 1.5f, 1.5f);
    }
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    SkeletonMatrixPose* localMatrices = CreateSkeletonMatrixPose(*skeleton, heap);
    SkeletonMatrixPose* globalMatrices = CreateSkeletonMatrixPose(*skeleton, heap);
    SkeletonPoseToMatrices(*local, *localMatrices);
    SkeletonMatrixPoseComputeGlobal(*skeleton, *localMatrices, *globalMatrices);
    // Node 2 is the deepest, so it gathers the error of the whole chain. Its scale is 1.5 cubed,
    // or 3.375.
    AffineMatrix expected = XformToMatrix(global->m_X[2]);
    for (int c = 0; c < 4; ++c)
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_NEAR(globalMatrices->m_X[2].m_Columns[c][lane], expected.m_Columns[c][lane], 1e-5f) << c << lane;
    DestroySkeletonMatrixPose(globalMatrices, heap);
    DestroySkeletonMatrixPose(localMatrices, heap);
    DestroySkeletonPose(global, heap);
    DestroySkeletonPose(local, heap);
    DestroySkeleton(skeleton, heap);
}
