#pragma once
// Cutting keys into a segment without changing its shape, and copying part of a curve out.
#include "Runtime/Animation/AnimationCurve.h"

// A key at `time` on the segment from `left` to `right`, with the segment's slope there. Times
// well outside the segment answer the nearer end's value with flat slopes.
template<class T>
KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);

// Copies the span [start, end] of `source` into `output`, its times counted from `start`.
// Answers false, leaving `output` alone, for a source without finite keys or a span of at most
// 0.001 seconds inside the keys; otherwise true when the output holds finite keys.
template<class T>
bool ExtractRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& output, float start, float end);
