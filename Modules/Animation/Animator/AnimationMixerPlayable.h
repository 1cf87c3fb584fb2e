#pragma once
// A playable that blends any number of animation inputs by their port weights. The weighted mix
// is one procedure (MixInputs) parametrised by the pass it runs on the inputs and four steps, so
// the root-motion pass and the animation pass share the collection of active inputs, the
// full-weight shortcut and the temporary pose handling.
#include "Modules/Animation/Animator/AnimationPlayable.h"

struct AnimationNodeOutput;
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

// Inputs are active when connected, weighted above 0 and an animation playable is found along
// their index. One active input of weight exactly 1 is evaluated straight into the output and no
// step runs; otherwise each is evaluated into a temporary pose and accumulated. Temporary memory
// lives for the call only, so mixers of different Animators can run concurrently.
void MixInputs(const AnimationPlayable& mixer, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output, const MixSteps& steps);

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
};
