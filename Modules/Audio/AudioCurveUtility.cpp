#include "Modules/Audio/AudioCurveUtility.h"

#include <cmath>

void ScaleAudioCurveTime(AnimationCurve& curve, float scale)
{
    if (!(std::isfinite(scale) && scale > 0.0f))
        return;
    for (Keyframe& key : curve.GetKeys())
    {
        key.time *= scale;
        key.inSlope /= scale;
        key.outSlope /= scale;
    }
    curve.InvalidateCache();
}

bool AudioCurvesEqual(const AnimationCurve& a, const AnimationCurve& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.GetPreInfinityCode() != b.GetPreInfinityCode() ||
        a.GetPostInfinityCode() != b.GetPostInfinityCode() || a.GetRotationOrder() != b.GetRotationOrder())
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
        if (!(a.GetKey(i) == b.GetKey(i)))
            return false;
    return true;
}
