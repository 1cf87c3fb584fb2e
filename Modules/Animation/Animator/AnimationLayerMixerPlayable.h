#pragma once
// Evaluates its inputs as layers stacked in input order: each layer into a scratch pose of its
// own, then laid over the layers below by its input weight, overriding or adding, limited to the
// values its transform mask keeps and the human parts its part mask keeps. Scripts build one to
// stack their own layers; the controller playable stacks the layers of a controller with one.
//
// A layer record exists for every input from the moment the input count changes and keeps its
// settings across rebinding; the scratch poses, value masks and root-motion flags exist only while
// bindings are allocated. Changing a layer's mask marks the bindings dirty, so the Animator
// rebuilds them. Main thread, except the two passes.
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationPlayable.h"

class AvatarMask;
struct AnimationNodeOutput;
struct HumanPoseMask;
struct SkeletonMask;

struct AnimationLayer
{
    // Owned, from the playable's allocator; null: every value.
    SkeletonMask* transformMask = nullptr;
    HumanPartMask humanPartMask;
    // A copy of the input weight (the controller sets it to the layer's own weight).
    float weight = 0.0f;
    bool additive = false;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    PlayableManagedClass GetManagedClass() const override { return {"TovanEngine.AnimationModule.dll", "TovanEngine.Animations", "AnimationLayerMixerPlayable"}; }
    ~AnimationLayerMixerPlayable() override;

    void SetInputCount(int32_t count) override;
    void SetInputWeight(int32_t port, float weight) override;
    bool SetInputConnection(Playable* source, int32_t port) override;
    void BeforeDestroy() override;

    void AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved) override;
    void DeallocateBindings() override;
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    // Layers whose weight copy is above 0 pass weight x their input weight on.
    void CollectAnimationEvents(AnimationEventList& events, float weight) override;

    // Callers pass an index below GetLayerCount.
    AnimationLayer& GetLayer(int32_t index) { return m_Layers[size_t(index)]; }
    const AnimationLayer& GetLayer(int32_t index) const { return m_Layers[size_t(index)]; }
    int32_t GetLayerCount() const { return int32_t(m_Layers.size()); }

    // Indices at or beyond the layer count are ignored (false for the query).
    void SetLayerAdditive(int32_t index, bool additive);
    bool IsLayerAdditive(int32_t index);
    void SetLayerWeight(int32_t index, float weight);
    float GetLayerWeight(int32_t index);
    void SetLayerMaskFromAvatarMask(int32_t index, const AvatarMask& mask);
    // The transform mask is copied; null keeps every value.
    void SetLayerMask(int32_t index, const HumanPartMask& humanParts, const SkeletonMask* transformMask);
    // One layer per input: new layers keep every value at weight 0; dropped layers free their
    // masks. A change marks the bindings dirty.
    void SyncLayerCount();

    // The pose layer i was last evaluated into; null without bindings.
    AnimationNodeOutput* GetScratchPose(int32_t index) const;
    bool LayerAffectsRootMotion(int32_t index) const;

private:
    struct LayerSteps;
    static const LayerSteps kAnimationSteps;
    static const LayerSteps kRootMotionSteps;
    void LayerMixInputs(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output,
        const LayerSteps& steps);
    void FreeLayerMask(AnimationLayer& layer);
    void SyncIfNeeded();

    dynamic_array<AnimationNodeOutput*> m_ScratchPoses{kMemAnimation};
    ValueArrayMask** m_LayerValueMasks = nullptr;
    int32_t m_LayerValueMaskCount = 0;
    bool* m_LayerAffectsRootMotion = nullptr;
    // Per layer: its value mask keeps every value (no transform mask, or one that drops nothing).
    bool* m_LayerMaskKeepsEveryValue = nullptr;
    dynamic_array<AnimationLayer> m_Layers{kMemAnimation};
};

// The two-word human part mask of a stored three-word pose mask, and back.
HumanPartMask ToHumanPartMask(const HumanPoseMask& mask);
