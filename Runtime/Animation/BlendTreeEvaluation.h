#pragma once
// Blend-tree evaluation: from the current parameter values to the weighted list of leaves (clips)
// a state plays, and the duration of the blend. The run-time records below are made once per
// motion set of a state machine and reused by every evaluation.
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/BlendTreeConstant.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class AnimationClip;

struct BlendTreeInput
{
    const ValueArrayConstant* m_Layout = nullptr;
    const ValueArray* m_Values = nullptr;
};

// Scratch of N entries, N the largest node count of the trees it serves.
struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_NeighborIndices = nullptr;
    Vector2f* m_Scratch2d = nullptr;
};

struct BlendTreeLeafOutput
{
    float m_Weight = 0.0f;
    uint32_t m_ClipID = 0;
    float m_TimeScale = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    // Position among all leaves of the tree in node order, weighted or not.
    uint32_t m_LeafIndex = 0;
};

struct BlendTreeOutput
{
    BlendTreeLeafOutput* m_Leaves = nullptr;
    uint32_t m_Capacity = 0;
    float m_Duration = 0.0f;
};

// The clips of a state machine, indexed by a leaf's clip id; entries may be null.
struct BlendTreeClipTable
{
    AnimationClip* const* m_Clips = nullptr;
    uint32_t m_Count = 0;
};

BlendTreeInput* CreateBlendTreeInput(AnimationAllocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, AnimationAllocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t capacity, AnimationAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, AnimationAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, AnimationAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, AnimationAllocator& allocator);

// Records in the tree which evaluation suits its shape (BlendTreeShape): called on every tree
// the builder makes and every tree read, once it is complete, and again by whoever changes one.
void DecideBlendTreeShape(BlendTreeConstant& tree);

// The tree must have passed CheckBlendTreeConstant and the records must hold its node count.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips);

void ComputeBlend1dWeights(const Blend1dDataConstant& data, float* weights, float value);
float ComputeBlend1dChildWeight(const float* thresholds, uint32_t count, uint32_t i, float value);
void ComputeBlend2dWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float x, float y);
void ComputeBlendSimpleDirectional2dWeights(const Blend2dDataConstant& data, float* weights, float x, float y);
// With neighbourSearch the nearest competitor of each child goes to the neighbour indices instead
// of weights (used when a node's neighbour lists are built).
void ComputeBlendFreeformDirectional2dWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
    Vector2f* scratch, float x, float y, bool neighbourSearch);
void ComputeBlendFreeformCartesian2dWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
    Vector2f* scratch, float x, float y, bool neighbourSearch);

// Most leaves weighted at once; 0 for a tree without nodes.
uint32_t GetBlendTreeMaxActiveLeafCount(const BlendTreeConstant& tree);
// Appends every parameter id the tree reads, each once.
void CollectBlendTreeParameterIds(const BlendTreeConstant& tree, dynamic_array<int32_t>& ids);
