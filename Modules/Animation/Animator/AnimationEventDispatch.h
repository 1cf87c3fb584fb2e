#pragma once
// Firing one animation event on the script behaviours of a GameObject, and the managed record a
// handler taking an AnimationEvent receives. Main thread only.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class Component;
class MonoBehaviour;
struct AnimationEvent;
struct AnimatorClipInfo;
struct AnimatorStateInfo;

// Calls the event's method on every script behaviour of the component's GameObject that has one,
// in component order. False (nothing called) while the GameObject is inactive.
bool FireAnimationEvent(const AnimationEvent& event, Component& component, const void* sendingState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo);
// One behaviour's call with the argument the method's one parameter (if any) asks for; a method of
// another shape is reported and not called. False when the behaviour has no managed instance.
bool InvokeAnimationEvent(MonoBehaviour& behaviour, const AnimationEvent& event, const void* sendingState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo, ScriptingMethodPtr method);
// A new managed AnimationEvent holding the event and its sender (source 1 legacy state, 2 Animator,
// 0 none); null without the animation assembly.
ScriptingObjectPtr AnimationEventToScripting(const AnimationEvent& event, const void* sendingState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo);
// The stored fields of an event from a managed record (the sending fields stay the event's own).
void AnimationEventFromScripting(ScriptingObjectPtr record, AnimationEvent& event);
// The clip events' dispatch hook.
void DispatchAnimationEvent(const AnimationEvent& event, Component* target, const void* sendingState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo);
