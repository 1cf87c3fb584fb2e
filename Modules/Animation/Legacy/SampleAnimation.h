#pragma once
// Posing a GameObject hierarchy with one clip at one time, once, without a state: Transform
// channels are written directly, every other float curve through a freshly bound target. An
// Animator with a controller poses non-legacy clips itself; otherwise the legacy road runs.
// Main thread only.
#include <cstdint>

class AnimationClip;
class GameObject;

void SampleAnimation(GameObject& go, AnimationClip& clip, float time, int32_t wrapMode);
