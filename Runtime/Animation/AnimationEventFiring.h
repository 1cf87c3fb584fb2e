#pragma once
// Which clip events a frame of playback crossed. They reach the animated object's scripts through
// the animation module's interface (DispatchEvent); without the module crossed events go nowhere.
#include "Runtime/Animation/AnimationEvent.h"

class AnimationClip;
class Component;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

// One clip's playback over one frame, as the clip evaluation reports it.
struct EventFireRequest
{
    AnimationClip* clip = nullptr;
    // Seconds on the clip's time line; past the clip's duration while a looping clip repeats.
    float toTime = 0.0f;
    float fromTime = 0.0f;
    const AnimatorStateInfo* stateInfo = nullptr;
    const AnimatorClipInfo* clipInfo = nullptr;
    // Only the sign bit is read: a set sign with a growing time fires nothing.
    float speed = 1.0f;
    // Whether an event at time 0 fires in the last of several cycles of a forward pass.
    bool fireAtZero = false;
};

// Looping playback scans the events once per cycle that can hold a crossed event; a frame that
// spans more cycles than this (a clip of a near-zero length) fires the first ones only.
const int kMaxScannedEventCycles = 1024;

// The cycles of the clip's time line that one request scans: `count` cycles were passed
// (cycle i shifts every event by i lengths, forward, or back by i lengths, backward), and only
// the `scanned` ones from `first` on can hold an event between the two times. Doubles, so that
// no huge time is converted to an integer.
struct EventCycles
{
    double count;
    double first;
    int scanned;
};
// `firstEvent` and `lastEvent` bound the finite event times; the times are finite.
EventCycles EventCyclesToScan(float from, float to, float length, bool looping, float firstEvent, float lastEvent);
