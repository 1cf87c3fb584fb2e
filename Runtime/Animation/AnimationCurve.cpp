#include "Runtime/Animation/AnimationCurve.h"
#include <limits>

void CurveCache::Invalidate()
{
    segmentIndex = 0;
    startTime = std::numeric_limits<float>::infinity();
    endTime = 0.0f;
    for (float& c : coefficients)
        c = 0.0f;
}

AnimationCurve::AnimationCurve()
    : m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp), m_RotationOrder(kDefaultRotationOrder)
{
    InvalidateCache();
}

void AnimationCurve::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}
