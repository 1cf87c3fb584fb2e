#pragma once
// Small questions every evaluation pass asks of its records.
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Runtime/Animation/HumanPose.h"

// Whether the evaluation produces root motion: generic root motion or a human avatar.
inline bool WantsMotion(const AnimationEvaluationConstant& c)
{
    return c.genericRootMotion != 0 || c.isHuman != 0;
}

// The human pose mask of a human part mask (two words of the 64-bit part, then the third).
inline HumanPoseMask ToPoseMask(const HumanPartMask& parts)
{
    HumanPoseMask mask;
    mask.m_Words[0] = uint32_t(parts.low);
    mask.m_Words[1] = uint32_t(parts.low >> 32);
    mask.m_Words[2] = parts.high;
    return mask;
}
