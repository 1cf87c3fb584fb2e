// Controllers stored by older writers, read through their own type trees: the upgrades of old
// states, old nodes, old layer names and fields an old writer did not store.
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include "Runtime/Animation/Tests/IndependentWriterHelpers.h"

namespace
{
// A state of version 1 or 2 with one tree whose leaves name clips 9 and 8, an old "m_ID" and,
// from version 2 on, a leaf-info table.
struct OldLeafInfo
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
    // The argument names the runtime type and not this struct, because the stored data has to pass
    // for a LeafInfoConstant when it is read back. The other old and sparse structs here do the
    // same with their own runtime types.
    DECLARE_SERIALIZE_NO_PPTR(LeafInfoConstant)
};

template<class TransferFunction>
void OldLeafInfo::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_IDArray, m_IDCount, "m_IDArray");
    TRANSFER(m_IndexOffset);
}

struct OldState
{
    // Not stored as a field. It goes to SetVersion and decides whether the leaf table is written,
    // so it has to be set before the object is described and written.
    int version = 1;
    uint32_t m_IndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_TreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    // Comes back as m_PathID in the runtime state, where the test looks for 77.
    uint32_t m_ID = 77;
    // Not zero, so that the reset expected for version 1 can be told from a value that was kept.
    float m_CycleOffset = 0.7f;
    uint32_t m_LeafInfoCount = 0;
    OffsetPtr<OldLeafInfo> m_LeafInfoArray;
    DECLARE_SERIALIZE_NO_PPTR(StateConstant)
};

template<class TransferFunction>
void OldState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    TransferBlobArray(transfer, m_BlendTreeConstantIndexArray, m_IndexCount, "m_BlendTreeConstantIndexArray");
    TransferBlobArray(transfer, m_BlendTreeConstantArray, m_TreeCount, "m_BlendTreeConstantArray");
    TRANSFER(m_ID);
    TRANSFER(m_CycleOffset);
    // A version 1 state has no leaf table in its tree or its bytes, even when m_LeafInfoArray is
    // filled, so nothing can renumber its clips.
    if (version >= 2)
        TransferBlobArray(transfer, m_LeafInfoArray, m_LeafInfoCount, "m_LeafInfoArray");
}

struct OldNode
{
    uint32_t m_BlendType = 0;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    uint32_t m_ThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;
    uint32_t m_ClipID = kInnerNodeClipID;
    DECLARE_SERIALIZE_NO_PPTR(BlendTreeNodeConstant)
};

template<class TransferFunction>
void OldNode::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    TRANSFER(m_BlendType);
    TransferBlobArray(transfer, m_ChildIndices, m_ChildCount, "m_ChildIndices");
    // Here the thresholds sit directly in the node. The runtime node holds them in m_Blend1dData,
    // so reading has to produce that block from this array.
    TransferBlobArray(transfer, m_ChildThresholdArray, m_ThresholdCount, "m_ChildThresholdArray");
    TRANSFER(m_ClipID);
}

struct OldController
{
    uint32_t m_HumanLayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_HumanLayerArray;
    DECLARE_SERIALIZE_NO_PPTR(ControllerConstant)
};

template<class TransferFunction>
void OldController::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_HumanLayerArray, m_HumanLayerCount, "m_HumanLayerArray");
}

// A layer and a transition as a writer that stored only some fields wrote them.
struct SparseLayer
{
    // Picks the name under which the blending mode is stored and is not stored itself. Set it
    // before the object is described.
    bool castName = false;
    uint32_t m_StateMachineIndex = 0;
    // Differs from the 0 expected when the stored name is not accepted, so the two outcomes cannot
    // be confused.
    int32_t m_LayerBlendingMode = 2;
    float m_DefaultWeight = 0.5f;
    DECLARE_SERIALIZE_NO_PPTR(LayerConstant)
};

template<class TransferFunction>
void SparseLayer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateMachineIndex);
    transfer.Transfer(m_LayerBlendingMode, castName ? "(int&)m_LayerBlendingMode" : "m_LayerBlendingMode");
    TRANSFER(m_DefaultWeight);
}

struct SparseTransition
{
    uint32_t m_DestinationState = 2;
    DECLARE_SERIALIZE_NO_PPTR(TransitionConstant)
};

template<class TransferFunction>
void SparseTransition::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DestinationState);
}

// Describes and writes the same object, then reads the bytes into the runtime type by the stored
// tree. Tree and bytes must come from one unchanged object: version and castName alter the layout,
// and a tree made under another setting would not fit the bytes. The result is whatever SafeRead
// reports.
template<class Stored, class Target>
bool ReadAsStored(Stored& stored, Target& target, AnimationAllocator& allocator)
{
    TypeTree tree;
    Describe(stored, tree);
    dynamic_array<uint8_t> bytes = Write(stored, allocator);
    return SafeRead(tree, bytes, target, allocator);
}

// The node array holds just two leaves with no inner node above them: clip 9 at index 0 and clip 8
// at index 1. The expected clips in the state test depend on this order.
BlendTreeConstant* TwoLeaves(AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* nodes[] = {CreateBlendTreeLeafNode(9, false, 1, 0, allocator), CreateBlendTreeLeafNode(8, false, 1, 0, allocator)};
    return CreateBlendTreeConstant(2, nodes, allocator);
}
}

TEST(ControllerOldData, OldStatesZeroTheCycleOffsetAndRenumberLeafClips)
{
    // Has to come before the reads, which rely on old names such as m_ID being matched to the
    // current ones.
    RegisterAnimationNameConversions();
    for (int version : {1, 2})
    {
        ChainedBlockAllocator allocator(kMemAnimation);
        OldState stored;
        stored.version = version;
        stored.m_TreeCount = 1;
        stored.m_BlendTreeConstantArray.Set(AnimationNewArray<OffsetPtr<BlendTreeConstant>>(allocator, 1));
        stored.m_BlendTreeConstantArray[0].Set(TwoLeaves(allocator));
        stored.m_IndexCount = 1;
        stored.m_BlendTreeConstantIndexArray.Set(AnimationNewArray<int32_t>(allocator, 1));
        OldLeafInfo* info = AnimationNewArray<OldLeafInfo>(allocator, 1);
        // For version 2 a leaf's clip becomes m_IndexOffset plus the position of its old clip in
        // this table. Clip 9 is at position 1, so it becomes 4 + 1 = 5. Clip 8 is not listed and
        // stays 8.
        const uint32_t ids[] = {7, 9};
        info->m_IDCount = 2;
        info->m_IDArray.Set(AnimationNewArray<uint32_t>(allocator, 2));
        memcpy(info->m_IDArray.Get(), ids, sizeof(ids));
        info->m_IndexOffset = 4;
        stored.m_LeafInfoCount = 1;
        stored.m_LeafInfoArray.Set(info);

        StateConstant* state = AnimationNew<StateConstant>(allocator);
        ASSERT_TRUE(ReadAsStored(stored, *state, allocator)) << version;
        EXPECT_EQ(state->m_CycleOffset, version == 1 ? 0.0f : 0.7f);
        EXPECT_EQ(state->m_PathID, 77u);
        // The index array keeps its own count, whatever the leaf table held.
        EXPECT_EQ(state->m_BlendTreeConstantIndexCount, 1u);
        const BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[0];
        EXPECT_EQ(tree.m_NodeArray[0]->m_ClipID, version == 2 ? 5u : 9u);
        EXPECT_EQ(tree.m_NodeArray[1]->m_ClipID, 8u);
    }
}

TEST(ControllerOldData, VersionOneNodeKeepsItsThresholdsInTheOneDimensionalBlock)
{
    ChainedBlockAllocator allocator(kMemAnimation);
    OldNode stored;
    const float thresholds[] = {0.0f, 0.5f, 1.0f};
    // m_ChildCount stays 0, so the count of 3 expected in the one-dimensional block has to come
    // from the number of thresholds.
    stored.m_ThresholdCount = 3;
    stored.m_ChildThresholdArray.Set(AnimationNewArray<float>(allocator, 3));
    memcpy(stored.m_ChildThresholdArray.Get(), thresholds, sizeof(thresholds));
    BlendTreeNodeConstant* node = AnimationNew<BlendTreeNodeConstant>(allocator);
    ASSERT_TRUE(ReadAsStored(stored, *node, allocator));
    // An ASSERT, because the lines below follow this pointer and the test must stop here if it is
    // null.
    ASSERT_FALSE(node->m_Blend1dData.IsNull());
    ASSERT_EQ(node->m_Blend1dData->m_ChildCount, 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(node->m_Blend1dData->m_ChildThresholdArray[i], thresholds[i]);
    // OldNode stores no such field, so the node must end up marked as having no blend parameter.
    EXPECT_EQ(node->m_BlendEventID, kNoBlendParameter);
}

TEST(ControllerOldData, OldNamesAndFieldsAnOldWriterLeftOut)
{
    RegisterAnimationNameConversions();
    ChainedBlockAllocator allocator(kMemAnimation);
    OldController stored;
    // The layer is written in its runtime form. Only the array around it carries the old name
    // m_HumanLayerArray, and it must come back as m_LayerArray.
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    layer->m_DefaultWeight = 0.5f;
    stored.m_HumanLayerCount = 1;
    stored.m_HumanLayerArray.Set(AnimationNewArray<OffsetPtr<LayerConstant>>(allocator, 1));
    stored.m_HumanLayerArray[0].Set(layer);
    ControllerConstant* read = AnimationNew<ControllerConstant>(allocator);
    ASSERT_TRUE(ReadAsStored(stored, *read, allocator));
    ASSERT_EQ(read->m_LayerCount, 1u);
    EXPECT_EQ(read->m_LayerArray[0]->m_DefaultWeight, 0.5f);

    SparseTransition transition;
    TransitionConstant* readTransition = AnimationNew<TransitionConstant>(allocator);
    ASSERT_TRUE(ReadAsStored(transition, *readTransition, allocator));
    EXPECT_EQ(readTransition->m_DestinationState, 2u);
    // This field and the two after it are absent from the stored tree. The expected values are not
    // simply zeros: a missing flag can mean true, and a missing exit time means 0.9.
    EXPECT_FALSE(readTransition->m_CanTransitionToSelf);
    EXPECT_TRUE(readTransition->m_OrderedInterruption);
    EXPECT_FLOAT_EQ(readTransition->m_ExitTime, 0.9f);

    // A layer read without the binding and weight gets zeros; the blending mode only under its
    // stored cast name.
    for (bool castName : {false, true})
    {
        SparseLayer sparse;
        sparse.castName = castName;
        LayerConstant* readLayer = AnimationNew<LayerConstant>(allocator);
        ASSERT_TRUE(ReadAsStored(sparse, *readLayer, allocator));
        EXPECT_EQ(readLayer->m_LayerBlendingMode, castName ? 2 : 0);
        EXPECT_EQ(readLayer->m_Binding, 0u);
        // Also absent from the stored layer, but unlike the binding it must come out as true.
        EXPECT_TRUE(readLayer->m_IKPass);
    }
}

// The same upgrades on a whole controller written by the independent writer (controller_fixture.py)
// with its own type tree, in both byte orders.
TEST(ControllerOldData, OldControllersFromTheIndependentWriterReadAlikeInBothByteOrders)
{
    RegisterAnimationNameConversions();
    struct Case
    {
        int stateVersion;
        int nodeVersion;
        float cycleOffset;
        uint32_t clipOfLeaf1;  // stored 9
        uint32_t clipOfLeaf3;  // stored 7
    };
    // The state version alone drives the expected values; the node version changes none of them.
    // Version 1 loses its cycle offset and keeps its clips. Version 2 keeps the offset and
    // renumbers clips 9 and 7 to 5 and 4, as a table of 7, 9 with offset 4 would. Version 3 keeps
    // both.
    const Case cases[] = {
        {3, 2, 0.7f, 9, 7},
        {2, 2, 0.7f, 5, 4},
        {1, 1, 0.0f, 9, 7},
        {2, 1, 0.7f, 5, 4},
    };
    for (const Case& c : cases)
        for (bool bigEndian : {false, true})
        {
            const std::string what = "state " + std::to_string(c.stateVersion) + ", node " + std::to_string(c.nodeVersion) + (bigEndian ? ", big-endian" : "");
            IndependentObject stored;
            // A failed ASSERT returns from the whole test body, so the cases after it are not run.
            // The text in what tells which combination stopped it.
            ASSERT_TRUE(RunIndependentWriter("controller_fixture.py", {"--state-version", std::to_string(c.stateVersion), "--node-version", std::to_string(c.nodeVersion)},
                bigEndian, stored)) << what;
            ChainedBlockAllocator allocator(kMemAnimation);
            ControllerConstant* constant = AnimationNew<ControllerConstant>(allocator);
            // The flag must be the one the writer was given, or the values would be read with
            // their bytes reversed.
            ASSERT_TRUE(SafeRead(stored.tree, stored.bytes, *constant, allocator, bigEndian)) << what;
            // Comes before the checks below, which follow nested arrays and offset pointers
            // without testing each one.
            ASSERT_TRUE(CheckControllerConstant(*constant)) << what;

            ASSERT_EQ(constant->m_LayerCount, 1u) << what;
            const LayerConstant& layer = *constant->m_LayerArray[0];
            EXPECT_EQ(layer.m_LayerBlendingMode, 2) << what;
            EXPECT_EQ(layer.m_DefaultWeight, 0.5f) << what;
            const StateConstant& state = *constant->m_StateMachineArray[0]->m_StateConstantArray[0];
            EXPECT_EQ(state.m_PathID, 77u) << what;
            EXPECT_EQ(state.m_CycleOffset, c.cycleOffset) << what;
            EXPECT_EQ(state.m_BlendTreeConstantIndexCount, 1u) << what;

            const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0];
            // Guards the indices 0 to 3 used below: the root at 0 and the leaves at 1, 2 and 3.
            ASSERT_EQ(tree.m_NodeCount, 4u) << what;
            EXPECT_EQ(tree.m_NodeArray[1]->m_ClipID, c.clipOfLeaf1) << what;
            EXPECT_EQ(tree.m_NodeArray[2]->m_ClipID, 8u) << what;
            EXPECT_EQ(tree.m_NodeArray[3]->m_ClipID, c.clipOfLeaf3) << what;
            const BlendTreeNodeConstant& root = *tree.m_NodeArray[0];
            ASSERT_FALSE(root.m_Blend1dData.IsNull()) << what;
            // The same three thresholds are expected for both node versions, so old and newer
            // nodes must end up with the same block.
            ASSERT_EQ(root.m_Blend1dData->m_ChildCount, 3u) << what;
            EXPECT_EQ(root.m_Blend1dData->m_ChildThresholdArray[1], 0.5f) << what;
            EXPECT_EQ(root.m_Blend1dData->m_ChildThresholdArray[2], 1.0f) << what;

            const TransitionConstant& transition = *state.m_TransitionConstantArray[0];
            EXPECT_EQ(transition.m_ConditionConstantArray[0]->m_EventThreshold, 0.25f) << what;
            EXPECT_FALSE(transition.m_CanTransitionToSelf) << what;
            EXPECT_TRUE(transition.m_OrderedInterruption) << what;
            // 0.9 has no exact binary form, hence the tolerant comparison. The exact ones above
            // are on values that are only carried over or, like 0.25 and 0.5, exact in binary.
            EXPECT_FLOAT_EQ(transition.m_ExitTime, 0.9f) << what;
            EXPECT_EQ(constant->m_DefaultValues->m_FloatValues[0], 0.5f) << what;
        }
}
