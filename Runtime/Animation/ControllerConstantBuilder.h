#pragma once
// Builds controller and blend-tree records in memory, linked exactly as read ones are, so that
// evaluation cannot tell them apart. An array whose allocation fails is left empty (count 0).
#include "Runtime/Animation/ControllerConstant.h"

// Owns only its two pointer arrays; the layers, state machines and values stay the caller's.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
    StateMachineConstant* const* stateMachines, ValueArrayConstant* values, ValueArray* defaultValues, AnimationAllocator& allocator);
void DestroyControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator);

// Weight 1, binding 0, no masks.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, AnimationAllocator& allocator);
void DestroyLayerConstant(LayerConstant* layer, AnimationAllocator& allocator);

BlendTreeNodeConstant* CreateBlendTreeLeafNode(uint32_t clipID, bool mirror, float duration, float cycleOffset, AnimationAllocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeNode1d(uint32_t parameterID, uint32_t childCount, const uint32_t* childIndices,
    const float* thresholds, AnimationAllocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeNodeDirect(uint32_t childCount, const uint32_t* childIndices, const uint32_t* parameterIDs,
    bool normalize, AnimationAllocator& allocator);
// Freeform types get their pair data and neighbour lists computed here.
BlendTreeNodeConstant* CreateBlendTreeNode2d(uint32_t parameterX, uint32_t parameterY, uint32_t blendType, uint32_t childCount,
    const uint32_t* childIndices, const Vector2f* positions, AnimationAllocator& allocator);
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, AnimationAllocator& allocator);

// Owns its nodes.
BlendTreeConstant* CreateBlendTreeConstant(uint32_t nodeCount, BlendTreeNodeConstant* const* nodes, AnimationAllocator& allocator);
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, AnimationAllocator& allocator);
void DestroyBlendTreeConstant(BlendTreeConstant* tree, AnimationAllocator& allocator);
