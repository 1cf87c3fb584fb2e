#pragma once
// What the director needs of the animation and audio modules, filled by them when they start
// (InstallHook: one writer per slot, cleared again at their clean-up). Every slot may stay empty: then an animation output is left untouched, an audio output keeps
// its target, and a script playable gets no animated-property binding.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class Object;
class PlayableOutput;
class UserList;
struct RTTI;

// The output kinds the director binds (GetOutputKind); script outputs are kPlayableOutputKindAny.
const int32_t kDirectorAnimationOutputKind = 0;
const int32_t kDirectorAudioOutputKind = 1;

struct DirectorOutputHooks
{
    // The Animator class, to find an animator on a bound game object.
    const RTTI* (*animatorType)() = nullptr;
    // Points an animation output at an animator (null clears its target).
    void (*setAnimationTarget)(PlayableOutput& output, Object* animator) = nullptr;
    // Links the animator's user list with the director's, so the animator relays its messages.
    void (*addAnimatorUser)(Object& animator, UserList& directorUsers) = nullptr;
    // The AudioSource class, which audio outputs accept as targets.
    const RTTI* (*audioSourceType)() = nullptr;
    // Points an audio output at an audio source by instance id (0 clears it).
    void (*setAudioTarget)(PlayableOutput& output, int32_t instanceId) = nullptr;
    // The binding of a clip's values to a behaviour's fields, and its release and application.
    void* (*createAnimatedPropertyBinding)(ScriptingObjectPtr clip, ScriptingObjectPtr behaviour) = nullptr;
    void (*releaseAnimatedPropertyBinding)(void* binding) = nullptr;
    void (*applyAnimatedPropertyBinding)(void* binding, ScriptingObjectPtr behaviour, float time) = nullptr;
};

DirectorOutputHooks& GetDirectorOutputHooks();
