// The stored form of the controller and blend-tree records, written once for every transfer kind.
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/BlendTreeEvaluation.h"

// The records of the common stored forms below are written byte by byte, every byte once and
// padding as zero, in blocks laid out as the field-by-field read's bumps lay them. The records
// are plain aggregates, which the copies create in the block; building them as defaults first
// left every default store in place before the copies over it.
namespace
{
template<class T>
__attribute__((always_inline)) inline void Put(uint8_t* at, T value)
{
    memcpy(at, &value, sizeof(T));
}

template<class R>
__attribute__((always_inline)) inline R* MadeIn(uint8_t* block)
{
    R* const record = std::launder(reinterpret_cast<R*>(block));
    // A bumped block is not null; said again for the callers' tests, which the laundering hid.
    if (record == nullptr)
        __builtin_unreachable();
    return record;
}
}

// A transition with one condition, stored from a multiple of 4 with its four bools 0 or 1, is 60
// bytes: the count, the condition, seven words, two bools and padding, the interruption source,
// two bools and padding. Most transitions are stored so.
template<>
struct blob_detail::WindowStoredForm<TransitionConstant>
{
    static constexpr bool kDefined = true;
    static constexpr size_t kStoredSize = 60;
    static constexpr std::array<size_t, 4> kOffsets = BumpOffsets<TransitionConstant, OffsetPtr<ConditionConstant>, ConditionConstant>();
    static constexpr size_t kBlockSize = kOffsets[3];
    static_assert(offsetof(TransitionConstant, m_ConditionConstantArray) == 8 && offsetof(TransitionConstant, m_DestinationState) == 16 &&
            offsetof(TransitionConstant, m_HasExitTime) == 44 && offsetof(TransitionConstant, m_InterruptionSource) == 48 &&
            offsetof(TransitionConstant, m_OrderedInterruption) == 52 && sizeof(TransitionConstant) == 56 && kOffsets[1] == 56 &&
            kOffsets[2] == 64 && sizeof(ConditionConstant) == 16,
        "the records' bytes are written below at these offsets");

    __attribute__((always_inline)) static bool Fits(const BlobReadWindow& window)
    {
        if (!window.HasAligned<kStoredSize>())
            return false;
        const uint8_t* const stored = window.Cursor();
        uint32_t count;
        uint16_t exitBools, lastBools;
        memcpy(&count, stored, 4);
        memcpy(&exitBools, stored + 48, 2);
        memcpy(&lastBools, stored + 56, 2);
        return count == 1 && ((exitBools | lastBools) & 0xFEFEu) == 0;
    }

    __attribute__((always_inline)) static TransitionConstant* Make(BlobReadWindow& window, uint8_t* block)
    {
        const uint8_t* const stored = window.Cursor();
        uint16_t exitBools, lastBools;
        memcpy(&exitBools, stored + 48, 2);
        memcpy(&lastBools, stored + 56, 2);
        Put(block, uint64_t(1));  // one condition, then the padding before the array reference
        Put(block + 8, int64_t(kOffsets[1]) - 8);
        memcpy(block + 16, stored + 20, 28);
        Put(block + 44, uint32_t(exitBools));
        memcpy(block + 48, stored + 52, 4);
        Put(block + 52, uint32_t(lastBools));
        Put(block + kOffsets[1], int64_t(kOffsets[2] - kOffsets[1]));
        memcpy(block + kOffsets[2], stored + 4, 16);
        window.Skip(kStoredSize);
        return MadeIn<TransitionConstant>(block);
    }
};

// A tree of one leaf (a state that plays one clip) is 68 stored bytes from a multiple of 4: the
// node count, the node's type and two parameters, its child count of 0, its three empty data
// blocks as 32 zero bytes, its clip, duration and cycle offset, its mirror flag and padding.
template<>
struct blob_detail::WindowStoredForm<BlendTreeConstant>
{
    static constexpr bool kDefined = true;
    static constexpr size_t kStoredSize = 68;
    static constexpr std::array<size_t, 7> kOffsets = BumpOffsets<BlendTreeConstant, OffsetPtr<BlendTreeNodeConstant>, BlendTreeNodeConstant,
        Blend1dDataConstant, Blend2dDataConstant, BlendDirectDataConstant>();
    static constexpr size_t kBlockSize = kOffsets[6];
    static constexpr size_t kNode = kOffsets[2];
    static_assert(sizeof(Blend2dDataConstant) <= 80, "the data blocks are cleared with vector stores");
    static_assert(offsetof(BlendTreeConstant, m_NodeArray) == 8 && offsetof(BlendTreeNodeConstant, m_ChildCount) == 12 &&
            offsetof(BlendTreeNodeConstant, m_ChildIndices) == 16 && offsetof(BlendTreeNodeConstant, m_Blend1dData) == 24 &&
            offsetof(BlendTreeNodeConstant, m_Blend2dData) == 32 && offsetof(BlendTreeNodeConstant, m_BlendDirectData) == 40 &&
            offsetof(BlendTreeNodeConstant, m_ClipID) == 48 && offsetof(BlendTreeNodeConstant, m_Mirror) == 60 &&
            sizeof(BlendTreeNodeConstant) == 64 && kOffsets[1] == 16 && kNode == 24 && kOffsets[3] == 88,
        "the records' bytes are written below at these offsets");

    __attribute__((always_inline)) static bool Fits(const BlobReadWindow& window)
    {
        if (!window.HasAligned<kStoredSize>())
            return false;
        const uint8_t* const stored = window.Cursor();
        uint32_t nodeCount, childCount;
        memcpy(&nodeCount, stored, 4);
        memcpy(&childCount, stored + 16, 4);
        // Eight bytes a load into registers: copied into an array, the words went through the stack.
        uint64_t blocks = 0;
        for (size_t at = 20; at < 52; at += 8)
        {
            uint64_t word;
            memcpy(&word, stored + at, 8);
            blocks |= word;
        }
        return nodeCount == 1 && childCount == 0 && blocks == 0 && stored[64] <= 1;
    }

    __attribute__((always_inline)) static BlendTreeConstant* Make(BlobReadWindow& window, uint8_t* block)
    {
        const uint8_t* const stored = window.Cursor();
        // One node and the shape every tree of one node takes, then the reference to the node.
        static_assert(kBlendTreeShapeAny == 0, "the shape word is written as 0");
        Put(block, uint64_t(1));
        Put(block + 8, int64_t(kOffsets[1]) - 8);
        Put(block + kOffsets[1], int64_t(kNode - kOffsets[1]));
        uint8_t* const node = block + kNode;
        memcpy(node, stored + 4, 12);
        Put(node + 12, uint32_t(0));
        Put(node + 16, int64_t(0));
        Put(node + 24, int64_t(kOffsets[3] - (kNode + 24)));
        Put(node + 32, int64_t(kOffsets[4] - (kNode + 32)));
        Put(node + 40, int64_t(kOffsets[5] - (kNode + 40)));
        memcpy(node + 48, stored + 52, 12);
        Put(node + 60, uint32_t(stored[64]));
        // The three data blocks are empty defaults (made as records: a memset of their bytes
        // became a rep stos, whose start-up costs more than the stores).
        BlobReadWindow::MakeDefault<Blend1dDataConstant>(block + kOffsets[3]);
        BlobReadWindow::MakeDefault<Blend2dDataConstant>(block + kOffsets[4]);
        BlobReadWindow::MakeDefault<BlendDirectDataConstant>(block + kOffsets[5]);
        window.Skip(kStoredSize);
        return MadeIn<BlendTreeConstant>(block);
    }
};

namespace
{
// Exists only while an old state is read: the clip identifiers its leaves named, which become
// positions in the state machine's clip table.
struct LeafInfoConstant
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    DECLARE_SERIALIZE_NO_PPTR(LeafInfoConstant)
};

template<class TransferFunction>
void LeafInfoConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_IDArray, m_IDCount, "m_IDArray");
    TRANSFER(m_IndexOffset);
}

// Old states named clips by identifier; the last matching leaf-info entry gives the clip's index.
void RemapLeafClipIDs(StateConstant& state, const LeafInfoConstant* leafInfos, uint32_t leafInfoCount)
{
    for (uint32_t t = 0; t < state.m_BlendTreeCount; ++t)
    {
        BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        if (tree == nullptr)
            continue;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr)
                continue;
            uint32_t storedID = node->m_ClipID;
            for (uint32_t k = 0; k < leafInfoCount; ++k)
            {
                const LeafInfoConstant& info = leafInfos[k];
                for (uint32_t l = 0; l < info.m_IDCount; ++l)
                    if (info.m_IDArray[l] == storedID)
                        node->m_ClipID = info.m_IndexOffset + l;
            }
        }
    }
}
}

template<class TransferFunction>
void HumanPoseMask::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Words[0], "word0");
    transfer.Transfer(m_Words[1], "word1");
    transfer.Transfer(m_Words[2], "word2");
}

template<class TransferFunction>
void SkeletonMaskElement::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PathHash);
    TRANSFER(m_Weight);
}

template<class TransferFunction>
void SkeletonMask::Transfer(TransferFunction& transfer)
{
    // The mask keeps a signed count in memory; it is stored as the array's size.
    uint32_t count = m_Count < 0 ? 0u : uint32_t(m_Count);
    TransferBlobArray(transfer, m_Data, count, "m_Data");
    m_Count = int32_t(count);
}

template<class TransferFunction>
void ConditionConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_FIELDS(m_ConditionMode, m_EventID, m_EventThreshold, m_ExitTime);
}

template<class TransferFunction>
void TransitionConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_ConditionConstantArray, m_ConditionConstantCount, "m_ConditionConstantArray");
    TRANSFER_BLOB_FIELDS(m_DestinationState, m_FullPathID, m_ID, m_UserID, m_TransitionDuration, m_TransitionOffset, m_ExitTime,
        m_HasExitTime, m_HasFixedDuration);
    AlignBlobStream(transfer);
    TRANSFER_BLOB_FIELDS(m_InterruptionSource, m_OrderedInterruption, m_CanTransitionToSelf);
    AlignBlobStream(transfer);
}

template<class TransferFunction>
void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Destination);
    TransferBlobArray(transfer, m_ConditionConstantArray, m_ConditionConstantCount, "m_ConditionConstantArray");
}

template<class TransferFunction>
void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_TransitionConstantArray, m_TransitionConstantCount, "m_TransitionConstantArray");
    TRANSFER(m_FullPathID);
    TRANSFER(m_IsEntry);
    AlignBlobStream(transfer);
}

template<class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    if constexpr (!std::is_same_v<TransferFunction, BlobWrite>)
        transfer.SetVersion(3);
    TransferBlobArray(transfer, m_TransitionConstantArray, m_TransitionConstantCount, "m_TransitionConstantArray");
    TransferBlobArray(transfer, m_BlendTreeConstantIndexArray, m_BlendTreeConstantIndexCount, "m_BlendTreeConstantIndexArray");
    TransferBlobArray(transfer, m_BlendTreeConstantArray, m_BlendTreeCount, "m_BlendTreeConstantArray");
    TRANSFER_BLOB_FIELDS(m_NameID, m_PathID, m_FullPathID, m_TagID, m_SpeedParamID, m_MirrorParamID, m_CycleOffsetParamID, m_TimeParamID,
        m_Speed, m_CycleOffset, m_IKOnFeet, m_WriteDefaultValues, m_Loop, m_Mirror);
    AlignBlobStream(transfer);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            m_CycleOffset = 0.0f;
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // The leaf-info array is read only to renumber the leaves' clips; the index array keeps
            // its own count (a motion set without an entry is refused by the constant check).
            uint32_t leafInfoCount = 0;
            OffsetPtr<LeafInfoConstant> leafInfos;
            TransferBlobArray(transfer, leafInfos, leafInfoCount, "m_LeafInfoArray");
            if (m_BlendTreeCount != 0 && leafInfoCount != 0)
                RemapLeafClipIDs(*this, leafInfos.Get(), leafInfoCount);
        }
    }
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The trees are complete once their clips are renumbered: each gets its evaluation shape.
        // The plain reads renumber nothing, and each tree takes its shape where it is read.
        if (!m_BlendTreeConstantArray.IsNull())
            for (uint32_t t = 0; t < m_BlendTreeCount; ++t)
                if (BlendTreeConstant* tree = m_BlendTreeConstantArray[t].Get())
                    DecideBlendTreeShape(*tree);
    }
}

template<class TransferFunction>
void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_StateConstantArray, m_StateConstantCount, "m_StateConstantArray");
    TransferBlobArray(transfer, m_AnyStateTransitionConstantArray, m_AnyStateTransitionConstantCount, "m_AnyStateTransitionConstantArray");
    TransferBlobArray(transfer, m_SelectorStateConstantArray, m_SelectorStateConstantCount, "m_SelectorStateConstantArray");
    TRANSFER_BLOB_FIELDS(m_DefaultState, m_MotionSetCount);
}

template<class TransferFunction>
void LayerConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_FIELDS(m_StateMachineIndex, m_StateMachineMotionSetIndex);
    TRANSFER(m_BodyMask);
    TransferBlobPointer(transfer, m_SkeletonMask, "m_SkeletonMask");
    TRANSFER(m_Binding);
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    TRANSFER(m_DefaultWeight);
    TRANSFER(m_IKPass);
    TRANSFER(m_SyncedLayerAffectsTiming);
    AlignBlobStream(transfer);
}

template<class TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_LayerArray, m_LayerCount, "m_LayerArray");
    TransferBlobArray(transfer, m_StateMachineArray, m_StateMachineCount, "m_StateMachineArray");
    TransferBlobPointer(transfer, m_Values, "m_Values");
    TransferBlobPointer(transfer, m_DefaultValues, "m_DefaultValues");
}

template<class TransferFunction>
void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_ChildThresholdArray, m_ChildCount, "m_ChildThresholdArray");
}

template<class TransferFunction>
void MotionNeighborList::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_NeighborArray, m_Count, "m_NeighborArray");
}

template<class TransferFunction>
void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, BlobReadWindow>)
    {
        // Every node but a 2D one stores five empty arrays here: one test instead of five reads.
        // The window's records start as defaults, with empty arrays.
        if (transfer.template TakeZeroWords<5>())
            return;
    }
    TransferBlobArray(transfer, m_ChildPositionArray, m_ChildCount, "m_ChildPositionArray");
    TransferBlobArray(transfer, m_ChildMagnitudeArray, m_ChildMagnitudeCount, "m_ChildMagnitudeArray");
    TransferBlobArray(transfer, m_ChildPairVectorArray, m_ChildPairVectorCount, "m_ChildPairVectorArray");
    TransferBlobArray(transfer, m_ChildPairAvgMagInvArray, m_ChildPairAvgMagInvCount, "m_ChildPairAvgMagInvArray");
    TransferBlobArray(transfer, m_ChildNeighborListArray, m_ChildNeighborListCount, "m_ChildNeighborListArray");
}

template<class TransferFunction>
void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_ChildBlendEventIDArray, m_ChildCount, "m_ChildBlendEventIDArray");
    TRANSFER(m_NormalizedBlendValues);
    AlignBlobStream(transfer);
}

template<class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    if constexpr (!std::is_same_v<TransferFunction, BlobWrite>)
        transfer.SetVersion(2);
    TRANSFER_BLOB_FIELDS(m_BlendType, m_BlendEventID, m_BlendEventYID);
    TransferBlobArray(transfer, m_ChildIndices, m_ChildCount, "m_ChildIndices");
    // A leaf stores its three blocks empty: seven counts of 0 and a false flag, padded to 32 bytes.
    bool blocksRead = false;
    if constexpr (std::is_same_v<TransferFunction, BlobReadWindow>)
        blocksRead = blob_detail::TakeEmptyRecords<8>(transfer, m_Blend1dData, m_Blend2dData, m_BlendDirectData);
    if (!blocksRead)
    {
        TransferBlobPointer(transfer, m_Blend1dData, "m_Blend1dData");
        TransferBlobPointer(transfer, m_Blend2dData, "m_Blend2dData");
        TransferBlobPointer(transfer, m_BlendDirectData, "m_BlendDirectData");
    }
    TRANSFER_BLOB_FIELDS(m_ClipID, m_Duration, m_CycleOffset, m_Mirror);
    AlignBlobStream(transfer);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Version 1 kept a one-dimensional node's thresholds on the node itself.
            if (m_Blend1dData.IsNull())
                m_Blend1dData.Set(blob_detail::AllocateRecord<Blend1dDataConstant>(transfer));
            if (!m_Blend1dData.IsNull())
                TransferBlobArray(transfer, m_Blend1dData->m_ChildThresholdArray, m_Blend1dData->m_ChildCount, "m_ChildThresholdArray");
        }
    }
}

template<class TransferFunction>
void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_NodeArray, m_NodeCount, "m_NodeArray");
    // The type-tree read decides the shape in the state, after renumbering old leaves' clips.
    if constexpr (TransferFunction::kIsReading && !std::is_same_v<TransferFunction, SafeBinaryRead>)
        DecideBlendTreeShape(*this);
}

INSTANTIATE_BLOB_TRANSFERS(HumanPoseMask)
INSTANTIATE_BLOB_TRANSFERS(SkeletonMaskElement)
INSTANTIATE_BLOB_TRANSFERS(SkeletonMask)
INSTANTIATE_BLOB_TRANSFERS(ConditionConstant)
INSTANTIATE_BLOB_TRANSFERS(TransitionConstant)
INSTANTIATE_BLOB_TRANSFERS(SelectorTransitionConstant)
INSTANTIATE_BLOB_TRANSFERS(SelectorStateConstant)
INSTANTIATE_BLOB_TRANSFERS(StateConstant)
INSTANTIATE_BLOB_TRANSFERS(StateMachineConstant)
INSTANTIATE_BLOB_TRANSFERS(LayerConstant)
INSTANTIATE_BLOB_TRANSFERS(ControllerConstant)
INSTANTIATE_BLOB_TRANSFERS(Blend1dDataConstant)
INSTANTIATE_BLOB_TRANSFERS(MotionNeighborList)
INSTANTIATE_BLOB_TRANSFERS(Blend2dDataConstant)
INSTANTIATE_BLOB_TRANSFERS(BlendDirectDataConstant)
INSTANTIATE_BLOB_TRANSFERS(BlendTreeNodeConstant)
INSTANTIATE_BLOB_TRANSFERS(BlendTreeConstant)
