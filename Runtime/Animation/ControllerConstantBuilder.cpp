/*
 * Builds controller, layer and blend tree records from an AnimationAllocator and frees them again.
 * Nodes refer to their children by index, so each node is made on its own and a tree is formed
 * afterwards by linking the finished nodes into one array. A create function returns null only
 * when its main record cannot be had; if a smaller block fails, the record still comes back with
 * that part empty. A controller merely points at the parts given to it, while a tree takes over
 * the nodes it links. Each destroy call needs the allocator the record was made with.
 */
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include <algorithm>
#include "Runtime/Animation/BlendTree2dPrecompute.h"
#include "Runtime/Animation/BlendTreeEvaluation.h"

namespace
{
// A counted array of `count` default elements; on failure the array is empty, never a count
// without elements.
template<class T>
T* AllocateCounted(uint32_t& count, OffsetPtr<T>& array, uint32_t wanted, AnimationAllocator& allocator)
{
    // Null is the answer both for a failed allocation and for zero wanted elements; callers that
    // must tell them apart test the wanted count as well.
    T* elements = wanted != 0 ? AnimationNewArray<T>(allocator, wanted) : nullptr;
    count = elements != nullptr ? wanted : 0;
    array.Set(elements);
    return elements;
}

// The source must hold `wanted` elements; it is not read when that is zero or when the allocation
// fails.
template<class T>
void CopyCounted(uint32_t& count, OffsetPtr<T>& array, uint32_t wanted, const T* source, AnimationAllocator& allocator)
{
    if (T* elements = AllocateCounted(count, array, wanted, allocator))
        std::copy(source, source + wanted, elements);
}

// Stores pointers to the records, not copies, so the records must outlive the array. A null
// `records` gives an array of null entries.
template<class T>
void LinkReferences(uint32_t& count, OffsetPtr<OffsetPtr<T>>& array, uint32_t wanted, T* const* records, AnimationAllocator& allocator)
{
    if (OffsetPtr<T>* entries = AllocateCounted(count, array, wanted, allocator))
        for (uint32_t i = 0; i < wanted; ++i)
            entries[i].Set(records != nullptr ? records[i] : nullptr);
}

// Gives back only the array's own block and leaves its count as it was. Blocks held by the
// elements must be freed first, and the record holding the count should not be read through it
// afterwards.
template<class T>
void FreeArray(OffsetPtr<T>& array, AnimationAllocator& allocator)
{
    if (!array.IsNull())
        allocator.Deallocate(array.Get());
    array.Set(nullptr);
}

// Null means the node itself could not be had. If only the index array fails, the node comes back
// with a child count of zero.
BlendTreeNodeConstant* NewInnerNode(uint32_t blendType, uint32_t childCount, const uint32_t* childIndices, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* node = AnimationNew<BlendTreeNodeConstant>(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = blendType;
    CopyCounted(node->m_ChildCount, node->m_ChildIndices, childCount, childIndices, allocator);
    return node;
}
}

ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
    StateMachineConstant* const* stateMachines, ValueArrayConstant* values, ValueArray* defaultValues, AnimationAllocator& allocator)
{
    ControllerConstant* constant = AnimationNew<ControllerConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    LinkReferences(constant->m_LayerCount, constant->m_LayerArray, layerCount, layers, allocator);
    LinkReferences(constant->m_StateMachineCount, constant->m_StateMachineArray, stateMachineCount, stateMachines, allocator);
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

// Frees the two reference arrays and the record. The layers, state machines, values and default
// values stay with whoever created them and need their own destroy calls.
void DestroyControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    FreeArray(constant->m_LayerArray, allocator);
    FreeArray(constant->m_StateMachineArray, allocator);
    AnimationDelete(allocator, constant);
}

// The body mask and skeleton mask are not set here, so a caller that wants to restrict the layer
// fills them in afterwards.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, AnimationAllocator& allocator)
{
    LayerConstant* layer = AnimationNew<LayerConstant>(allocator);
    if (layer == nullptr)
        return nullptr;
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    // A built layer plays at full weight; a read one takes its stored weight.
    layer->m_DefaultWeight = 1.0f;
    layer->m_Binding = 0;
    return layer;
}

void DestroyLayerConstant(LayerConstant* layer, AnimationAllocator& allocator)
{
    AnimationDelete(allocator, layer);
}

// Sets no child indices and no blend data, so when the leaf is destroyed there is just the node to
// free.
BlendTreeNodeConstant* CreateBlendTreeLeafNode(uint32_t clipID, bool mirror, float duration, float cycleOffset, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* node = AnimationNew<BlendTreeNodeConstant>(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_ClipID = clipID;
    node->m_Mirror = mirror;
    node->m_Duration = duration;
    node->m_CycleOffset = cycleOffset;
    return node;
}

// Entry i of `thresholds` belongs to entry i of `childIndices`. The count is held in both node and
// data, and since each array is allocated separately, one count can be zero while the other is
// not.
BlendTreeNodeConstant* CreateBlendTreeNode1d(uint32_t parameterID, uint32_t childCount, const uint32_t* childIndices,
    const float* thresholds, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewInnerNode(kBlendTree1d, childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendEventID = parameterID;
    if (Blend1dDataConstant* data = AnimationNew<Blend1dDataConstant>(allocator))
    {
        node->m_Blend1dData.Set(data);
        CopyCounted(data->m_ChildCount, data->m_ChildThresholdArray, childCount, thresholds, allocator);
    }
    return node;
}

// There is one parameter per child here, so the IDs go into the data block and the node's own
// blend parameter is left unset.
BlendTreeNodeConstant* CreateBlendTreeNodeDirect(uint32_t childCount, const uint32_t* childIndices, const uint32_t* parameterIDs,
    bool normalize, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewInnerNode(kBlendTreeDirect, childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    if (BlendDirectDataConstant* data = AnimationNew<BlendDirectDataConstant>(allocator))
    {
        node->m_BlendDirectData.Set(data);
        CopyCounted(data->m_ChildCount, data->m_ChildBlendEventIDArray, childCount, parameterIDs, allocator);
        data->m_NormalizedBlendValues = normalize;
    }
    return node;
}

BlendTreeNodeConstant* CreateBlendTreeNode2d(uint32_t parameterX, uint32_t parameterY, uint32_t blendType, uint32_t childCount,
    const uint32_t* childIndices, const Vector2f* positions, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewInnerNode(blendType, childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendEventID = parameterX;
    node->m_BlendEventYID = parameterY;
    Blend2dDataConstant* data = AnimationNew<Blend2dDataConstant>(allocator);
    if (data == nullptr)
        return node;
    node->m_Blend2dData.Set(data);
    CopyCounted(data->m_ChildCount, data->m_ChildPositionArray, childCount, positions, allocator);
    // Only the two freeform types use the precomputed tables; other types are finished once they
    // have their positions.
    if (blendType != kBlendTreeFreeformDirectional2d && blendType != kBlendTreeFreeformCartesian2d)
        return node;
    // Taken from the data rather than from `childCount`: it is zero if the positions could not be
    // copied, so the tables never cover positions that are missing.
    uint32_t n = data->m_ChildCount;
    // Multiplied in 64 bits because the table counts are 32 bits wide: 65535 children give
    // 4294836225 pairs, which fits, while 65536 give 2^32, which does not, and the node is
    // returned without tables.
    uint64_t pairs = uint64_t(n) * n;
    if (pairs > 0xFFFFFFFFu)
        return node;
    bool complete = true;
    if (blendType == kBlendTreeFreeformDirectional2d)
        complete &= AllocateCounted(data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray, n, allocator) != nullptr || n == 0;
    // The pair tables have an entry for every ordered pair, so three children need nine entries in
    // each, but three neighbour lists. Zero children count as success, as AllocateCounted then
    // returns null without having failed.
    complete &= AllocateCounted(data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, uint32_t(pairs), allocator) != nullptr || n == 0;
    complete &= AllocateCounted(data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, uint32_t(pairs), allocator) != nullptr || n == 0;
    complete &= AllocateCounted(data->m_ChildNeighborListCount, data->m_ChildNeighborListArray, n, allocator) != nullptr || n == 0;
    // Without every array the node is incomplete; the constant check refuses it.
    if (complete)
        PrecomputeBlend2dData(blendType, *data, allocator);
    return node;
}

// Goes by which data blocks are set, not by the blend type, so a node whose creation stopped
// halfway is freed in the same way. Arrays go before the data block that holds their pointers.
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, AnimationAllocator& allocator)
{
    if (node == nullptr)
        return;
    FreeArray(node->m_ChildIndices, allocator);
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
    {
        FreeArray(data->m_ChildThresholdArray, allocator);
        AnimationDelete(allocator, data);
    }
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
    {
        FreeArray(data->m_ChildBlendEventIDArray, allocator);
        AnimationDelete(allocator, data);
    }
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        FreeArray(data->m_ChildPositionArray, allocator);
        FreeArray(data->m_ChildMagnitudeArray, allocator);
        FreeArray(data->m_ChildPairVectorArray, allocator);
        FreeArray(data->m_ChildPairAvgMagInvArray, allocator);
        // The neighbour arrays hang off the list entries, so they must go before the list. If the
        // list could not be allocated its count is zero and the loop does nothing.
        for (uint32_t i = 0; i < data->m_ChildNeighborListCount; ++i)
            FreeArray(data->m_ChildNeighborListArray[i].m_NeighborArray, allocator);
        FreeArray(data->m_ChildNeighborListArray, allocator);
        AnimationDelete(allocator, data);
    }
    AnimationDelete(allocator, node);
}

// When this returns null, the nodes still belong to the caller. A node may appear only once in
// `nodes`, because destroying the tree destroys each entry.
BlendTreeConstant* CreateBlendTreeConstant(uint32_t nodeCount, BlendTreeNodeConstant* const* nodes, AnimationAllocator& allocator)
{
    BlendTreeConstant* tree = AnimationNew<BlendTreeConstant>(allocator);
    if (tree == nullptr)
        return nullptr;
    LinkReferences(tree->m_NodeCount, tree->m_NodeArray, nodeCount, nodes, allocator);
    // The shape is decided from the tree alone, so the nodes have to be linked by now.
    DecideBlendTreeShape(*tree);
    return tree;
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, AnimationAllocator& allocator)
{
    BlendTreeNodeConstant* leaf = CreateBlendTreeLeafNode(clipID, false, 1.0f, 0.0f, allocator);
    BlendTreeConstant* tree = CreateBlendTreeConstant(1, &leaf, allocator);
    // No tree took the leaf over, so it is freed here; a leaf that could not be allocated is null,
    // which the destroy function accepts.
    if (tree == nullptr)
        DestroyBlendTreeNodeConstant(leaf, allocator);
    return tree;
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, AnimationAllocator& allocator)
{
    if (tree == nullptr)
        return;
    // Children are named by index, so walking the flat array reaches each linked node once and no
    // descent through the tree is needed.
    for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
        DestroyBlendTreeNodeConstant(tree->m_NodeArray[i].Get(), allocator);
    FreeArray(tree->m_NodeArray, allocator);
    AnimationDelete(allocator, tree);
}
