#pragma once
// Curve edits shared by the audio components whose curves run over normalised distance.
#include "Runtime/Animation/AnimationCurve.h"

// Key times x scale, slopes / scale. A scale that is not finite and positive (a curve ending at
// time 0 or before, a maximum distance of 0) would fold or reverse the keys: the curve then stays
// unscaled.
void ScaleAudioCurveTime(AnimationCurve& curve, float scale);
// Same keys (time, value and both slopes), wrap codes and rotation order.
bool AudioCurvesEqual(const AnimationCurve& a, const AnimationCurve& b);
