#pragma once
// Taking vector and rotation curves apart into float curves and back, and rotation curves to and
// from Euler-angle curves in degrees.
#include "Runtime/Animation/AnimationCurve.h"

// One float curve per channel (x, y, z and w), with the source's wrap modes and rotation order.
void SplitIntoComponentCurves(const AnimationCurveVec3& source, AnimationCurve* outputs[3]);
void SplitIntoComponentCurves(const AnimationCurveQuat& source, AnimationCurve* outputs[4]);
// Writes `source` into channel `channel` of `target`, giving the target a key at every source key
// time; an empty target takes `defaultValue` in its other channels.
void MergeComponentCurve(const AnimationCurve& source, int channel, AnimationCurveVec3& target, const Vector3f& defaultValue);
void MergeComponentCurve(const AnimationCurve& source, int channel, AnimationCurveQuat& target, const Quaternionf& defaultValue);
// Euler angles in degrees with slopes, for the rotation curve's order. The curve needs no keys or
// at least two.
void QuaternionCurveToEulerCurves(const AnimationCurveQuat& source, AnimationCurve& x, AnimationCurve& y, AnimationCurve& z);
// The rotation of three Euler-angle curves (degrees) at `time`, for x's rotation order.
Quaternionf EvaluateEulerCurves(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, float time);
void EulerCurvesToQuaternionCurve(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, AnimationCurveQuat& output);
