#include "Runtime/Animation/BlendTreeEvaluation.h"
#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Internal/BlendTreeWalk.h"

namespace
{
constexpr float kInvPi = 0.31830987f;

bool IsOrigin(const Vector2f& p) { return p.x == 0.0f && p.y == 0.0f; }

// The target of a reference known to be set (by the tree's shape, or a counted array that holds
// elements), without Get's null test.
template<class T>
__attribute__((always_inline)) inline const T* TargetOf(const OffsetPtr<T>& reference)
{
    return reinterpret_cast<const T*>(reinterpret_cast<intptr_t>(&reference) + reference.GetOffset());
}

// A float parameter's current value; false when the layout lacks it or its slot is not a float.
// Inlined: it runs once or twice per inner node on every evaluation.
__attribute__((always_inline)) inline bool ReadParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    if (id == kNoBlendParameter || input.m_Values == nullptr)
        return false;
    int32_t entry = FindValueIndex(input.m_Layout, id);
    if (entry < 0)
        return false;
    // Both arrays hold an element here (an entry was found, the index is below the count), so
    // their references are set: read without Get's null test.
    uint32_t index = TargetOf(input.m_Layout->m_ValueArray)[entry].m_Index;
    if (index >= input.m_Values->m_FloatCount)
        return false;
    value = TargetOf(input.m_Values->m_FloatValues)[index];
    return true;
}

// Where the value lies between the other threshold (0) and the child's own (1).
__attribute__((always_inline)) inline float SpanWeight(float value, float other, float span)
{
    // Equal thresholds are rare: the division is the path laid out inline.
    return __builtin_expect(span == 0.0f, 0) ? 1.0f : (value - other) / span;
}

__attribute__((always_inline)) inline float Blend1dChildWeight(const float* thresholds, uint32_t count, uint32_t i, float value)
{
    float other;
    if (value >= thresholds[i])
    {
        if (i + 1 == count)
            return 1.0f;
        other = thresholds[i + 1];
        if (value > other)
            return 0.0f;
    }
    else
    {
        if (i == 0)
            return 1.0f;
        other = thresholds[i - 1];
        if (other > value)
            return 0.0f;
    }
    return SpanWeight(value, other, thresholds[i] - other);
}

// The weights of Blend1dChildWeight for four children with neighbours on both sides, without
// branches: which side brackets the value changes with every move of the input, and a branch on
// it would be mispredicted each time. Every quotient is computed and the one the branches would
// take is kept, so the weights are those of the branching form bit for bit.
__attribute__((always_inline)) inline __m128 Blend1dInnerChildWeights(__m128 below, __m128 at, __m128 above, __m128 value)
{
    const __m128 up = _mm_cmpge_ps(value, at);
    const __m128 other = _mm_or_ps(_mm_and_ps(up, above), _mm_andnot_ps(up, below));
    const __m128 beyond = _mm_or_ps(_mm_and_ps(up, _mm_cmpgt_ps(value, other)), _mm_andnot_ps(up, _mm_cmpgt_ps(other, value)));
    const __m128 span = _mm_sub_ps(at, other);
    const __m128 quotient = _mm_div_ps(_mm_sub_ps(value, other), span);
    const __m128 flat = _mm_cmpeq_ps(span, _mm_setzero_ps());
    const __m128 weight = _mm_or_ps(_mm_and_ps(flat, _mm_set1_ps(1.0f)), _mm_andnot_ps(flat, quotient));
    return _mm_andnot_ps(beyond, weight);
}

// The value a 1D node weights its children by: within the first and last thresholds, the first
// for NaN.
__attribute__((always_inline)) inline float ClampBlend1dValue(const float* thresholds, uint32_t count, float value)
{
    if (std::isnan(value))
        value = thresholds[0];
    return std::min(std::max(value, thresholds[0]), thresholds[count - 1]);
}

__attribute__((always_inline)) inline void Blend1dWeights(const Blend1dDataConstant& data, float* weights, float value)
{
    const uint32_t count = data.m_ChildCount;
    if (count == 0)
        return;
    const float* thresholds = data.m_ChildThresholdArray.Get();
    value = ClampBlend1dValue(thresholds, count, value);
    if (count < 3)
    {
        for (uint32_t i = 0; i < count; ++i)
            weights[i] = Blend1dChildWeight(thresholds, count, i, value);
        return;
    }
    weights[0] = Blend1dChildWeight(thresholds, count, 0, value);
    const __m128 value4 = _mm_set1_ps(value);
    uint32_t i = 1;
    for (; i + 5 <= count; i += 4)
        _mm_storeu_ps(weights + i, Blend1dInnerChildWeights(_mm_loadu_ps(thresholds + i - 1), _mm_loadu_ps(thresholds + i), _mm_loadu_ps(thresholds + i + 1), value4));
    // The rest one lane at a time (an overlapping last group of four measured slower).
    for (; i + 1 < count; ++i)
        _mm_store_ss(weights + i, Blend1dInnerChildWeights(_mm_load_ss(thresholds + i - 1), _mm_load_ss(thresholds + i), _mm_load_ss(thresholds + i + 1), value4));
    weights[count - 1] = Blend1dChildWeight(thresholds, count, count - 1, value);
}

void Fill(float* weights, uint32_t count, float value)
{
    std::fill(weights, weights + count, value);
}

// Weights that could not be normalised share equally, so that a damaged sum never leaves NaN.
void Normalise(float* weights, uint32_t count)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += weights[i];
    if (sum > 0.0f && std::isfinite(sum))
    {
        float inverse = 1.0f / sum;
        for (uint32_t i = 0; i < count; ++i)
            weights[i] *= inverse;
    }
    else
        Fill(weights, count, 1.0f / float(count));
}

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

float FreeformDirectionalPairWeight(const Blend2dDataConstant& data, const Vector2f* scratch, uint32_t i, uint32_t j, bool inputAtOrigin)
{
    uint32_t n = data.m_ChildCount;
    uint32_t k = i + j * n;
    Vector2f v = data.m_ChildPairVectorArray[k];
    float s = data.m_ChildPairAvgMagInvArray[k];
    float angle = scratch[i].x;
    float distance = scratch[i].y;
    float c, f;
    if (IsOrigin(data.m_ChildPositionArray[i]))
    {
        c = scratch[j].x;
        f = angle;
    }
    else if (IsOrigin(data.m_ChildPositionArray[j]))
        c = f = angle;
    else if (v.x == 0.0f)
        c = f = 0.0f;
    else if (inputAtOrigin)
        c = f = v.x;
    else
    {
        c = v.x;
        f = angle;
    }
    return FiniteOrZero(1.0f - (f * c + distance * s * v.y) / (c * c + v.y * v.y));
}

float CartesianPairWeight(const Blend2dDataConstant& data, const Vector2f* scratch, uint32_t i, uint32_t j)
{
    uint32_t k = i + j * data.m_ChildCount;
    // Coincident children have an infinite factor and a zero vector: their product counts as 0.
    return 1.0f - FiniteOrZero(Dot(data.m_ChildPairVectorArray[k], scratch[i]) * data.m_ChildPairAvgMagInvArray[k]);
}

void WeightDirect(const BlendTreeNodeConstant& node, const BlendTreeInput& input, float* weights)
{
    const BlendDirectDataConstant& data = *node.m_BlendDirectData;
    float total = 0.0f;
    for (uint32_t k = 0; k < node.m_ChildCount; ++k)
    {
        float value = 0.0f;
        ReadParameter(input, data.m_ChildBlendEventIDArray[k], value);
        total += value;
        weights[k] = value < 0.0f ? 0.0f : value;
    }
    if (data.m_NormalizedBlendValues && total > 1.0f)
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
            weights[k] /= total;
}

// Weights of the children of an inner node; a node whose parameters are missing weights none.
void WeightChildren(const BlendTreeNodeConstant& node, const BlendTreeInput& input, BlendTreeWorkspace& workspace)
{
    float* weights = workspace.m_ChildWeights;
    float x = 0.0f, y = 0.0f;
    switch (node.m_BlendType)
    {
        case kBlendTree1d:
            if (ReadParameter(input, node.m_BlendEventID, x))
                return Blend1dWeights(*node.m_Blend1dData, weights, x);
            break;
        case kBlendTreeSimpleDirectional2d:
        case kBlendTreeFreeformDirectional2d:
        case kBlendTreeFreeformCartesian2d:
            if (ReadParameter(input, node.m_BlendEventID, x) && ReadParameter(input, node.m_BlendEventYID, y))
                return ComputeBlend2dWeights(node, workspace, x, y);
            break;
        case kBlendTreeDirect:
            return WeightDirect(node, input, weights);
        default:
            break;
    }
    Fill(weights, node.m_ChildCount, 0.0f);
}

float ClipLength(const BlendTreeClipTable& clips, uint32_t clipID)
{
    if (clipID >= clips.m_Count || clips.m_Clips == nullptr || clips.m_Clips[clipID] == nullptr)
        return 0.0f;
    float start = 0.0f, stop = 0.0f;
    clips.m_Clips[clipID]->GetRange(start, stop);
    return stop - start;
}
}

// ---- Records -------------------------------------------------------------------------------------

BlendTreeInput* CreateBlendTreeInput(AnimationAllocator& allocator)
{
    return AnimationNew<BlendTreeInput>(allocator);
}

void DestroyBlendTreeInput(BlendTreeInput* input, AnimationAllocator& allocator)
{
    AnimationDelete(allocator, input);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t capacity, AnimationAllocator& allocator)
{
    BlendTreeOutput* output = AnimationNew<BlendTreeOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_Leaves = AnimationNewArray<BlendTreeLeafOutput>(allocator, capacity);
    // A failed allocation leaves an output of no capacity rather than a count without entries.
    output->m_Capacity = output->m_Leaves != nullptr ? capacity : 0;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, AnimationAllocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_Leaves != nullptr)
        allocator.Deallocate(output->m_Leaves);
    AnimationDelete(allocator, output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t count, AnimationAllocator& allocator)
{
    BlendTreeWorkspace* workspace = AnimationNew<BlendTreeWorkspace>(allocator);
    if (workspace == nullptr || count == 0)
        return workspace;
    workspace->m_NodeWeights = AnimationNewArray<float>(allocator, count);
    workspace->m_ChildWeights = AnimationNewArray<float>(allocator, count);
    workspace->m_NeighborIndices = AnimationNewArray<int32_t>(allocator, count);
    workspace->m_Scratch2d = AnimationNewArray<Vector2f>(allocator, count);
    if (workspace->m_NodeWeights == nullptr || workspace->m_ChildWeights == nullptr || workspace->m_NeighborIndices == nullptr || workspace->m_Scratch2d == nullptr)
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, AnimationAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    void* arrays[] = {workspace->m_NodeWeights, workspace->m_ChildWeights, workspace->m_NeighborIndices, workspace->m_Scratch2d};
    for (void* array : arrays)
        if (array != nullptr)
            allocator.Deallocate(array);
    AnimationDelete(allocator, workspace);
}

// ---- Evaluation ----------------------------------------------------------------------------------

namespace
{
// Zeroes count floats four lanes at a time, the last four overlapping the ones before: trees are
// small, and a call to memset cost more than the stores.
__attribute__((always_inline)) inline void ClearWeights(float* weights, uint32_t count)
{
    if (count < 4)
    {
        for (uint32_t i = 0; i < count; ++i)
            weights[i] = 0.0f;
        return;
    }
    // Counted by index: the compiler turns a pointer loop of these stores into a call to memset.
    for (uint32_t i = 0; i + 4 < count; i += 4)
        _mm_storeu_ps(weights + i, _mm_setzero_ps());
    _mm_storeu_ps(weights + count - 4, _mm_setzero_ps());
}

// ClearWeights over two arrays of count floats in one loop.
__attribute__((always_inline)) inline void ClearRowWeights(float* a, float* b, uint32_t count)
{
    if (count < 4)
    {
        for (uint32_t i = 0; i < count; ++i)
            a[i] = b[i] = 0.0f;
        return;
    }
    for (uint32_t i = 0; i + 4 < count; i += 4)
    {
        _mm_storeu_ps(a + i, _mm_setzero_ps());
        _mm_storeu_ps(b + i, _mm_setzero_ps());
    }
    _mm_storeu_ps(a + count - 4, _mm_setzero_ps());
    _mm_storeu_ps(b + count - 4, _mm_setzero_ps());
}

bool HasClips(const BlendTreeClipTable& clips) { return clips.m_Count != 0 && clips.m_Clips != nullptr; }

// What the leaf list adds up while it is written.
struct LeafListing
{
    BlendTreeLeafOutput* leaves;
    uint32_t capacity;
    bool hasClips;
    uint32_t listed = 0;
    float lengthSum = 0.0f;
    float weightSum = 0.0f;
};

// kClips false: the caller knows that there is no clip table, so every leaf's length is 0 and
// nothing is called (a call would make the caller keep its values in saved registers and on the
// stack).
// kCheckRoom false: the caller knows that the output has room for every leaf it lists.
template<bool kClips = true, bool kCheckRoom = true>
__attribute__((always_inline)) inline void ListLeaf(LeafListing& list, const BlendTreeNodeConstant& node, float weight,
    uint32_t leafIndex, const BlendTreeClipTable& clips)
{
    if (!(weight > 0.0f) || (kCheckRoom && list.listed >= list.capacity))
        return;
    BlendTreeLeafOutput& leaf = list.leaves[list.listed++];
    const float multiplier = node.m_Duration;
    leaf.m_Weight = weight;
    leaf.m_ClipID = node.m_ClipID;
    leaf.m_TimeScale = __builtin_expect(multiplier != 0.0f, 1) ? 1.0f / multiplier : 1.0f;
    leaf.m_Mirror = node.m_Mirror;
    leaf.m_CycleOffset = node.m_CycleOffset;
    leaf.m_LeafIndex = leafIndex;
    const float length = (kClips && list.hasClips ? ClipLength(clips, node.m_ClipID) : 0.0f) * multiplier;
    list.lengthSum += std::fabs(length) * weight;
    list.weightSum += weight;
}

// Entries from first to end end the list.
__attribute__((always_inline)) inline void EndLeafList(BlendTreeLeafOutput* leaves, uint32_t first, uint32_t end)
{
    // Two entries a test, counting down what is left: the compiler's own unrolling tests after
    // every store, and an index loop works each entry's address out anew.
    if (first >= end)
        return;
    BlendTreeLeafOutput* leaf = leaves + first;
    uint32_t left = end - first;
    for (; left >= 2; left -= 2, leaf += 2)
    {
        leaf[0].m_ClipID = kInnerNodeClipID;
        leaf[1].m_ClipID = kInnerNodeClipID;
    }
    if (left != 0)
        leaf->m_ClipID = kInnerNodeClipID;
}

// The weighted mean of the listed lengths (their sum while the weights add up to 1 or more), 1.0
// when nothing weighs.
__attribute__((always_inline)) inline void SetWeightedDuration(const LeafListing& list, BlendTreeOutput& output)
{
    float duration = 1.0f;
    if (list.weightSum != 0.0f)
        duration = list.weightSum < 1.0f ? list.lengthSum / list.weightSum : list.lengthSum;
    output.m_Duration = duration;
}

__attribute__((always_inline)) inline void FinishLeafList(const LeafListing& list, BlendTreeOutput& output)
{
    EndLeafList(list.leaves, list.listed, list.capacity);
    SetWeightedDuration(list, output);
}

__attribute__((always_inline)) inline const BlendTreeNodeConstant& NodeAt(const OffsetPtr<BlendTreeNodeConstant>& reference)
{
    return *TargetOf(reference);
}

// Whether the tree has the shape of kBlendTreeShapeLeafRow1d. Every reference and count the short
// path reads is tested here, so that a tree built with a failed allocation, or read from damaged
// data, never takes it.
bool IsLeafRow1d(const BlendTreeConstant& tree)
{
    const uint32_t nodeCount = tree.m_NodeCount;
    if (nodeCount < 2 || tree.m_NodeArray.IsNull())
        return false;
    for (uint32_t i = 0; i < nodeCount; ++i)
        if (tree.m_NodeArray[i].IsNull())
            return false;
    const uint32_t n = nodeCount - 1;
    const BlendTreeNodeConstant& root = *tree.m_NodeArray[0];
    if (root.m_BlendType != kBlendTree1d || root.IsLeaf() || root.m_ChildCount != n || root.m_ChildIndices.IsNull() || root.m_Blend1dData.IsNull())
        return false;
    const Blend1dDataConstant& data = *root.m_Blend1dData;
    if (data.m_ChildCount != n || data.m_ChildThresholdArray.IsNull())
        return false;
    for (uint32_t k = 0; k < n; ++k)
    {
        if (root.m_ChildIndices[k] != k + 1 || !tree.m_NodeArray[k + 1]->IsLeaf())
            return false;
        // Also false for a NaN threshold, which compares false.
        if (k + 1 < n && !(data.m_ChildThresholdArray[k] < data.m_ChildThresholdArray[k + 1]))
            return false;
    }
    return true;
}

// The last of ascending thresholds that the value reaches, the value reaching the first: one
// less than the number reached, counted four at a time.
__attribute__((always_inline)) inline uint32_t LastThresholdReached(const float* thresholds, uint32_t n, float value)
{
    static constexpr uint8_t kLanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const __m128 value4 = _mm_set1_ps(value);
    uint32_t reached = 0;
    const auto reachedOfFour = [&](uint32_t at) {
        return kLanesSet[_mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(thresholds + at), value4))];
    };
    // Eight a step (a row of eight leaves takes one), then four, then one at a time.
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8)
        reached += reachedOfFour(k) + reachedOfFour(k + 4);
    if (k + 4 <= n)
    {
        reached += reachedOfFour(k);
        k += 4;
    }
    for (; k < n; ++k)
        reached += thresholds[k] <= value ? 1 : 0;
    return reached - 1;
}

// A tree of kBlendTreeShapeLeafRow1d: the common tree of clips along one parameter. There the
// one-child form gives a weight above 0 only to the child whose threshold the value last reaches
// and to the next one, -0 or NaN to the child before them when the value sits on a threshold, and
// +0 to every other child. So the two are found by counting, only they (and that one) are
// weighted by the one-child form and the rest set to +0: node weights, child weights, leaf list
// and duration are the walk's bit for bit.
// One function for state machines with clips and one for those without (kClips), each out of
// line so that the other paths' registers cost it nothing.
template<bool kClips>
__attribute__((noinline)) void EvaluateLeafRow1d(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips)
{
    const uint32_t n = tree.m_NodeCount - 1;
    const OffsetPtr<BlendTreeNodeConstant>* const nodes = TargetOf(tree.m_NodeArray);
    const BlendTreeNodeConstant& root = NodeAt(nodes[0]);
    const float* const thresholds = TargetOf(TargetOf(root.m_Blend1dData)->m_ChildThresholdArray);
    float value = 0.0f;
    const bool weighted = ReadParameter(input, root.m_BlendEventID, value);
    value = ClampBlend1dValue(thresholds, n, value);
    const uint32_t below = LastThresholdReached(thresholds, n, value);

    // The root weighs 1.0, and 1.0 times a weight is that weight: node k + 1 weighs as child k.
    float* const nodeWeights = workspace.m_NodeWeights;
    float* const childWeights = workspace.m_ChildWeights;
    nodeWeights[0] = 1.0f;
    ClearRowWeights(nodeWeights + 1, childWeights, n);
    // At most two leaves are listed: the entries from the third on end the list whatever the
    // value, and are written before the weights are known.
    const uint32_t capacity = output.m_Capacity;
    const uint32_t alwaysEnded = capacity < 2 ? capacity : 2;
    EndLeafList(output.m_Leaves, alwaysEnded, capacity);
    LeafListing list{output.m_Leaves, capacity, kClips};
    // Two leaves at most: an output of two entries or more (every tree of this shape asks for as
    // many as it has nodes) needs no test for room.
    const auto listRow = [&](auto checkRoom) {
        constexpr bool kCheckRoom = decltype(checkRoom)::value;
        if (weighted)
        {
            const float at = thresholds[below];
            // On a threshold the child before weighs by its upper branch of the one-child form, whose
            // other threshold is this one: -0, or NaN on an infinite threshold.
            if (below != 0 && value == at)
                childWeights[below - 1] = nodeWeights[below] = SpanWeight(value, at, thresholds[below - 1] - at);
            // The one-child form for the child whose threshold the value last reaches (value >= at) and
            // for the next one (value < its threshold, and the threshold before it is not above value),
            // with the branches that cannot be taken left out. Every node before child k's is a leaf:
            // its leaf index is k.
            if (below + 1 == n)
            {
                childWeights[below] = nodeWeights[below + 1] = 1.0f;
                ListLeaf<kClips, kCheckRoom>(list, NodeAt(nodes[below + 1]), 1.0f, below, clips);
            }
            else
            {
                const float next = thresholds[below + 1];
                const float weight = SpanWeight(value, next, at - next);
                const float nextWeight = SpanWeight(value, at, next - at);
                childWeights[below] = nodeWeights[below + 1] = weight;
                childWeights[below + 1] = nodeWeights[below + 2] = nextWeight;
                ListLeaf<kClips, kCheckRoom>(list, NodeAt(nodes[below + 1]), weight, below, clips);
                ListLeaf<kClips, kCheckRoom>(list, NodeAt(nodes[below + 2]), nextWeight, below + 1, clips);
            }
        }
    };
    if (__builtin_expect(capacity >= 2, 1))
        listRow(std::false_type());
    else
        listRow(std::true_type());
    // Of the first two entries, those not listed end the list too.
    for (uint32_t i = list.listed; i < alwaysEnded; ++i)
        output.m_Leaves[i].m_ClipID = kInnerNodeClipID;
    SetWeightedDuration(list, output);
}

// Every node in array order: parents hand their weight on to their children, leaves are listed.
// Out of line, so that the shorter paths do not pay for its registers.
__attribute__((noinline)) void WalkBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips)
{
    // The records are read into locals once: the leaf and weight stores below could otherwise
    // alias them and force a reload on every node.
    LeafListing list{output.m_Leaves, output.m_Capacity, HasClips(clips)};
    const uint32_t nodeCount = tree.m_NodeCount;
    if (nodeCount != 0)
    {
        // Nodes no parent reaches stay at 0 instead of keeping an earlier evaluation's weight.
        float* const nodeWeights = workspace.m_NodeWeights;
        const float* const childWeights = workspace.m_ChildWeights;
        nodeWeights[0] = 1.0f;
        ClearWeights(nodeWeights + 1, nodeCount - 1);
        const OffsetPtr<BlendTreeNodeConstant>* const nodes = tree.m_NodeArray.Get();
        uint32_t leafIndex = 0;
        for (uint32_t n = 0; n < nodeCount; ++n)
        {
            const BlendTreeNodeConstant& node = *nodes[n];
            const float weight = nodeWeights[n];
            if (node.IsLeaf())
            {
                ListLeaf(list, node, weight, leafIndex++, clips);
                continue;
            }
            const uint32_t childCount = node.m_ChildCount;
            if (childCount == 0)
                continue;
            WeightChildren(node, input, workspace);
            const uint32_t* const children = node.m_ChildIndices.Get();
            for (uint32_t k = 0; k < childCount; ++k)
                nodeWeights[children[k]] = weight * childWeights[k];
        }
    }
    FinishLeafList(list, output);
}
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips)
{
    if (tree.m_Shape == kBlendTreeShapeLeafRow1d)
    {
        if (HasClips(clips))
            EvaluateLeafRow1d<true>(tree, input, output, workspace, clips);
        else
            EvaluateLeafRow1d<false>(tree, input, output, workspace, clips);
    }
    else
        WalkBlendTree(tree, input, output, workspace, clips);
}

void DecideBlendTreeShape(BlendTreeConstant& tree)
{
    tree.m_Shape = IsLeafRow1d(tree) ? kBlendTreeShapeLeafRow1d : kBlendTreeShapeAny;
}

void EvaluateBlendTreeByWalk(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const BlendTreeClipTable& clips)
{
    WalkBlendTree(tree, input, output, workspace, clips);
}

float ComputeBlend1dChildWeight(const float* thresholds, uint32_t count, uint32_t i, float value)
{
    return Blend1dChildWeight(thresholds, count, i, value);
}

void ComputeBlend1dWeights(const Blend1dDataConstant& data, float* weights, float value)
{
    Blend1dWeights(data, weights, value);
}

void ComputeBlend2dWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float x, float y)
{
    switch (node.m_BlendType)
    {
        case kBlendTreeSimpleDirectional2d:
            return ComputeBlendSimpleDirectional2dWeights(*node.m_Blend2dData, workspace.m_ChildWeights, x, y);
        case kBlendTreeFreeformDirectional2d:
            return ComputeBlendFreeformDirectional2dWeights(*node.m_Blend2dData, workspace.m_ChildWeights, workspace.m_NeighborIndices, workspace.m_Scratch2d, x, y, false);
        case kBlendTreeFreeformCartesian2d:
            return ComputeBlendFreeformCartesian2dWeights(*node.m_Blend2dData, workspace.m_ChildWeights, workspace.m_NeighborIndices, workspace.m_Scratch2d, x, y, false);
        case kBlendTreeDirect:
            if (!node.m_BlendDirectData.IsNull())
                Fill(workspace.m_ChildWeights, node.m_BlendDirectData->m_ChildCount, 0.0f);
            return;
        default:
            return;
    }
}

void ComputeBlendSimpleDirectional2dWeights(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    uint32_t n = data.m_ChildCount;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    if (n == 0 || positions == nullptr)
        return;
    Fill(weights, n, 0.0f);
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    int32_t centre = -1;
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n && centre < 0; ++i)
            if (IsOrigin(positions[i]))
                centre = int32_t(i);
        if (centre >= 0)
            weights[centre] = 1.0f;
        else
            Fill(weights, n, 1.0f / float(n));
        return;
    }
    int32_t a = -1, b = -1;
    float dotA = -100000.0f, dotB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f& p = positions[i];
        if (IsOrigin(p))
        {
            // Two centre children cannot share the centre: nothing is weighted.
            if (centre >= 0)
                return;
            centre = int32_t(i);
            continue;
        }
        float length = std::sqrt(p.x * p.x + p.y * p.y);
        float ux = p.x / length, uy = p.y / length;
        float dot = x * ux + y * uy;
        float cross = ux * y - uy * x;
        if (cross > 0.0f)
        {
            if (dot > dotA)
            {
                dotA = dot;
                a = int32_t(i);
            }
        }
        else if (dot > dotB)
        {
            dotB = dot;
            b = int32_t(i);
        }
    }
    float wA = 0.0f, wB = 0.0f;
    bool bracketed = a >= 0 && b >= 0;
    if (bracketed)
    {
        const Vector2f& pa = positions[a];
        const Vector2f& pb = positions[b];
        float det = pa.x * pb.y - pa.y * pb.x;
        wA = (pb.y * x - pb.x * y) / det;
        wB = (pa.x * y - pa.y * x) / det;
        // Two opposite bracketing children (det 0) span no area: handled as if unbracketed.
        bracketed = std::isfinite(wA) && std::isfinite(wB);
    }
    if (!bracketed)
    {
        if (centre >= 0)
            weights[centre] = 1.0f;
        else
            Fill(weights, n, 1.0f / float(n));
        return;
    }
    float rest = 1.0f - wA - wB;
    if (rest < 0.0f)
    {
        float sum = wA + wB;
        wA /= sum;
        wB /= sum;
        rest = 0.0f;
    }
    else if (rest > 1.0f)
    {
        wA = wB = 0.0f;
        rest = 1.0f;
    }
    weights[a] = wA;
    weights[b] = wB;
    if (centre >= 0)
        weights[centre] = rest;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += rest / float(n);
}

void ComputeBlendFreeformDirectional2dWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
    Vector2f* scratch, float x, float y, bool neighbourSearch)
{
    uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    float h = std::sqrt(x * x + y * y);
    bool inputAtOrigin = x == 0.0f && y == 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f& p = positions[i];
        float angle = 0.0f;
        if (!inputAtOrigin && !IsOrigin(p))
        {
            float cosine = (p.x * x + p.y * y) / (std::sqrt(p.x * p.x + p.y * p.y) * h);
            angle = std::acos(std::min(std::max(cosine, -1.0f), 1.0f));
            if (p.x * y - p.y * x < 0.0f)
                angle = -angle;
        }
        scratch[i] = Vector2f(angle, h - magnitudes[i]);
    }
    if (neighbourSearch)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            neighbours[i] = -1;
            float best = 1.0f - std::fabs(scratch[i].x) / float(M_PI);
            for (uint32_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                float u = FreeformDirectionalPairWeight(data, scratch, i, j, inputAtOrigin);
                if (u <= 0.0f)
                {
                    neighbours[i] = -1;
                    break;
                }
                if (u < best)
                {
                    best = u;
                    neighbours[i] = int32_t(j);
                }
            }
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        float weight = 1.0f - std::fabs(scratch[i].x) * kInvPi;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
        {
            float u = FreeformDirectionalPairWeight(data, scratch, i, list.m_NeighborArray[k], inputAtOrigin);
            if (u <= 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, u);
        }
        weights[i] = weight;
    }
    Normalise(weights, n);
}

void ComputeBlendFreeformCartesian2dWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
    Vector2f* scratch, float x, float y, bool neighbourSearch)
{
    uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        scratch[i] = Vector2f(x - positions[i].x, y - positions[i].y);
    if (neighbourSearch)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            neighbours[i] = -1;
            float best = 1.0f;
            for (uint32_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                float r = CartesianPairWeight(data, scratch, i, j);
                if (r <= 0.0f)
                {
                    neighbours[i] = -1;
                    break;
                }
                if (r < best)
                {
                    best = r;
                    neighbours[i] = int32_t(j);
                }
            }
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        float weight = 1.0f;
        const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < list.m_Count; ++k)
        {
            uint32_t j = list.m_NeighborArray[k];
            if (j == i)
                continue;
            float t = CartesianPairWeight(data, scratch, i, j);
            if (t < 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, t);
        }
        weights[i] = weight;
    }
    Normalise(weights, n);
}

// ---- Tree queries --------------------------------------------------------------------------------

uint32_t GetBlendTreeMaxActiveLeafCount(const BlendTreeConstant& tree)
{
    if (tree.m_NodeCount == 0)
        return 0;
    // Children follow their parents, so a walk from the last node up has every child's count ready
    // (and needs no recursion, however deep the tree).
    dynamic_array<uint32_t> counts(kMemAnimation);
    counts.resize_uninitialized(tree.m_NodeCount);
    for (uint32_t n = tree.m_NodeCount; n-- > 0;)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        uint32_t count = node.IsLeaf() ? 1 : 0;
        if (node.m_BlendType != kBlendTree1d)
        {
            for (uint32_t k = 0; k < node.m_ChildCount; ++k)
                count += counts[node.m_ChildIndices[k]];
        }
        else
        {
            // At most two neighbouring children of a 1D node weigh at once.
            uint32_t previous = 0;
            for (uint32_t k = 0; k < node.m_ChildCount; ++k)
            {
                uint32_t current = counts[node.m_ChildIndices[k]];
                count = std::max(count, previous + current);
                previous = current;
            }
        }
        counts[n] = count;
    }
    return counts[0];
}

void CollectBlendTreeParameterIds(const BlendTreeConstant& tree, dynamic_array<int32_t>& ids)
{
    if (tree.m_NodeCount == 0)
        return;
    auto append = [&ids](uint32_t id) {
        if (id != kNoBlendParameter && std::find(ids.begin(), ids.end(), int32_t(id)) == ids.end())
            ids.push_back(int32_t(id));
    };
    // Depth first from the root with an explicit stack; a node reached again adds nothing new.
    dynamic_array<uint8_t> visited(kMemAnimation);
    visited.resize_initialized(tree.m_NodeCount, 0);
    dynamic_array<uint32_t> pending(kMemAnimation);
    pending.push_back(0);
    while (!pending.empty())
    {
        uint32_t n = pending.back();
        pending.pop_back();
        if (visited[n])
            continue;
        visited[n] = 1;
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        if (node.m_BlendType == kBlendTreeDirect && !node.m_BlendDirectData.IsNull())
        {
            const BlendDirectDataConstant& data = *node.m_BlendDirectData;
            for (uint32_t k = 0; k < data.m_ChildCount; ++k)
                append(data.m_ChildBlendEventIDArray[k]);
            continue;
        }
        append(node.m_BlendEventID);
        if (node.m_BlendType != kBlendTree1d)
            append(node.m_BlendEventYID);
        for (uint32_t k = node.m_ChildCount; k-- > 0;)
            pending.push_back(node.m_ChildIndices[k]);
    }
}
