#pragma once
// Curves shared by the particle value tests and benchmark: for each mode, a pair that fits the
// two-piece polynomial form (three keys spanning [0, 1]) or a general pair of five keys.
#include <initializer_list>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"

namespace particle_samples
{
inline Keyframe Key(float t, float v, float in, float out)
{
    Keyframe k(t, v);
    k.inSlope = in;
    k.outSlope = out;
    return k;
}

inline void SetKeys(AnimationCurve& curve, std::initializer_list<Keyframe> keys)
{
    curve.GetKeys().clear();
    for (const Keyframe& k : keys)
        curve.AddKey(k);
}

inline MinMaxCurve MakeCurve(MinMaxCurveMode mode, bool general, float scalar, float minScalar)
{
    MinMaxCurve c;
    c.Reset(mode, scalar);
    c.SetMinScalar(minScalar);
    if (general)
    {
        SetKeys(c.EditMaxCurve(), {Key(0, 0, 0, 1), Key(0.2f, 1, 2, 2), Key(0.5f, -0.5f, 0, 0), Key(0.8f, 0.3f, 1, -1), Key(1, 1, 0, 0)});
        SetKeys(c.EditMinCurve(), {Key(0, -1, 0, 0), Key(0.3f, 0, 1, 1), Key(0.6f, 0.2f, 0, 0), Key(0.9f, -0.4f, 0, 0), Key(1, 0, 3, 0)});
    }
    else
    {
        SetKeys(c.EditMaxCurve(), {Key(0, 0, 0, 3), Key(0.4f, 1, 0.5f, 0.5f), Key(1, 0.25f, -1, 0)});
        SetKeys(c.EditMinCurve(), {Key(0, -0.5f, 0, 0), Key(0.7f, 0.5f, 1, 1), Key(1, 0, 0, 0)});
    }
    c.CalculateIsOptimized();
    return c;
}
}
