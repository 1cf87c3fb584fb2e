#pragma once
// Slopes computed from the neighbouring keys. Each operation sets the key's in and out slope to
// the same value and invalidates the curve's caches, unless it says otherwise.
#include "Runtime/Animation/AnimationCurve.h"

// Weighted mean of the incoming and outgoing secant: weight 1 takes the incoming side only, -1
// the outgoing side only. Neighbours closer than 1e-5 seconds count as flat. Rotation curves
// smooth with weight 0.
void SmoothTangents(AnimationCurve& curve, int index, float weight);
void SmoothTangents(AnimationCurveQuat& curve, int index, float weight);
// SmoothTangents with weight 0 on every key in order.
void SmoothAllTangents(AnimationCurve& curve);
void SmoothAllTangents(AnimationCurveVec3& curve);
// SmoothTangents for a curve whose last key repeats the first: key 0's previous neighbour is key
// count - 2 and the last key's next neighbour is key 1, both one period away, so the two ends of
// a loop get the same slope.
template<class T>
void SmoothTangentsLooped(AnimationCurveTpl<T>& curve, int index, float weight);
// A slope that does not overshoot the neighbouring values: zero at the ends and at extremes.
void SetClampedAutoTangent(AnimationCurve& curve, int index, float weight);
// The straight line of segment `index` as key index's out slope and the next key's in slope.
void SetLinearTangents(AnimationCurve& curve, int index);
// SetLinearTangents on every segment.
void SetAllLinearTangents(AnimationCurve& curve);
// Adds a key with flat slopes and smooths it and its neighbours; -1 when the time is taken.
int AddKeySmoothNeighbours(AnimationCurve& curve, float time, float value);
// Slopes that make the segment pass through `p` at normalised time s1 and `q` at s2. Keys at one
// time get flat slopes. Touches no cache.
template<class T>
void FitTangentsThroughPoints(KeyframeTpl<T>& left, KeyframeTpl<T>& right, const T& p, float s1, const T& q, float s2);
// Flips keys so neighbouring rotations lie on one hemisphere, starting from the last key.
// Leaves the caches to the caller.
void EnsureQuaternionContinuity(AnimationCurveQuat& curve);
// The same alignment negating values only, then SmoothTangents on every key.
void EnsureQuaternionContinuityAndSmooth(AnimationCurveQuat& curve);
// The alignment across four float curves holding x, y, z and w, then SmoothTangents (weight 0) on
// every key of each. Does nothing unless all four are given and hold the same non-zero key count.
void EnsureQuaternionContinuityOfComponentCurves(AnimationCurve* x, AnimationCurve* y, AnimationCurve* z, AnimationCurve* w);
// Puts the last rotation on the hemisphere of the one before and smooths it looped.
void AlignAndSmoothLastKey(AnimationCurveQuat& curve);
// Adds a copy of the first key at `time` (nothing when that time holds a key) and smooths both
// ends looped. Curves without keys or with infinite end times are left alone.
template<class T>
void AddLoopKey(AnimationCurveTpl<T>& curve, float time);
