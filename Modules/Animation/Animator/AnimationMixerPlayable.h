#pragma once
// A playable that blends any number of animation inputs by their port weights. The weighted mix
// is one procedure (MixInputs) parametrised by the pass it runs on the inputs and four steps, so
// the root-motion pass and the animation pass share the collection of active inputs, the
// full-weight shortcut and the temporary pose handling.
#include "Modules/Animation/Animator/AnimationPlayable.h"

struct AnimationNodeOutput;
struct ValueArrayConstant;
struct ValueArrayWeight;

// What the steps of a mix see: the mixer's records, the accumulated per-value weights and the
// temporary pose of the input just evaluated (null in the empty and begin steps).
struct MixContext
{
    const AnimationEvaluationConstant& constant;
    const AnimationEvaluationInput& input;
    AnimationEvaluationOutput& output;
    ValueArrayWeight* weights;
    const AnimationEvaluationOutput* source;
};

typedef void (AnimationPlayable::*AnimationPass)(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput&);

struct MixSteps
{
    AnimationPass pass;
    // No active input.
    void (*empty)(MixContext& context);
    void (*begin)(MixContext& context);
    // context.source holds the input evaluated with `weight`.
    void (*accumulate)(MixContext& context, float weight);
    void (*finish)(MixContext& context, float weightSum);
};

extern const MixSteps kMixAnimationSteps;
extern const MixSteps kMixRootMotionSteps;

// The temporary pose and weights of one mixer's mixes, kept between passes for the value layout
// they were made for; a pass over another layout makes them again.
struct MixScratch
{
    const ValueArrayConstant* layout = nullptr;
    bool motion = false;
    bool human = false;
    bool layersAffectMassCenter = false;
    ValueArrayWeight* weights = nullptr;
    AnimationNodeOutput* pose = nullptr;
};
void DestroyMixScratch(MixScratch& scratch, AnimationAllocator& allocator);

// Inputs are active when connected, weighted above 0 and an animation playable is found along
// their index. One active input of weight exactly 1 is evaluated straight into the output and no
// step runs; otherwise each is evaluated into a temporary pose and accumulated. With `scratch` the
// temporary pose and weights come from it (made through `allocator`); the caller makes sure no two
// threads mix with one scratch at once. Without, they live for the call only.
void MixInputs(const AnimationPlayable& mixer, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output, const MixSteps& steps, MixScratch* scratch = nullptr, AnimationAllocator* allocator = nullptr);

// Mixes with a scratch of its own: an Animator's frame evaluates every playable it shares with
// another Animator in one job, so one mixer never mixes on two threads at once.
class AnimationMixerPlayable : public AnimationPlayable
{
public:
    PlayableManagedClass GetManagedClass() const override { return {"TovanEngine.AnimationModule.dll", "TovanEngine.Animations", "AnimationMixerPlayable"}; }
    ~AnimationMixerPlayable() override;
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    void DeallocateBindings() override;

private:
    MixScratch m_Scratch;
};
