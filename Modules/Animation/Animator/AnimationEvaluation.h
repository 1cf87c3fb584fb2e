#pragma once
// The records every animation playable pass receives: the Animator's settings for the graph
// (constant for a binding), what the caller asks of a pass (input), and where the pass writes
// (output). The Animator fills the constant when it binds; the playables only read it.
#include <cstdint>

class Animator;
struct AnimationSetBindings;
struct AvatarInput;
struct AnimationNodeOutput;
struct AnimatorClipSet;
struct AvatarConstant;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;

struct AnimationEvaluationConstant
{
    const ValueArrayConstant* valueConstant = nullptr;
    const ValueArray* defaultValues = nullptr;
    const AnimationSetBindings* curveBindings = nullptr;
    const AvatarConstant* avatarConstant = nullptr;
    const AnimatorClipSet* clipSet = nullptr;
    // Value indices of the root's position, rotation and scale curves; -1 when absent.
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    uint8_t hasRootCurves = 0;
    uint8_t isHuman = 0;
    // Generic root motion: not human and the root has a motion node.
    uint8_t genericRootMotion = 0;
    uint8_t allSourcesHaveMotionXToDelta = 0;
    // When set, the human layers move the mass centre and poses carry no second (base) human pose.
    uint8_t layersAffectMassCenter = 0;
    Animator* owner = nullptr;
};

// All parts of a human pose: every bit of the first word and 63 in the second.
struct HumanPartMask
{
    uint64_t low = ~uint64_t(0);
    uint32_t high = 63;
};

struct AnimationEvaluationInput
{
    bool allValues = false;
    bool additive = false;
    HumanPartMask humanParts;
    const ValueArray* defaultValuesOverride = nullptr;
    const ValueArray* valuesSnapshot = nullptr;
    // Which values the pass evaluates; null: every value.
    const ValueArrayMask* evaluationMask = nullptr;
    // The Animator's input of this frame (delta time, target, velocity blending); may be null.
    const AvatarInput* frameInput = nullptr;
};

struct AnimationEvaluationOutput
{
    AnimationNodeOutput* pose = nullptr;
    bool footIK = false;
};
