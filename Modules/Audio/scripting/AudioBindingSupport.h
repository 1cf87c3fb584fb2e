#pragma once
// What the audio script calls share: the argument conventions and the main call block, which is
// registered class by class in one fixed order.
#include <cstdint>
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

template<class T>
class AnimationCurveTpl;
using AnimationCurve = AnimationCurveTpl<float>;

// A script bool reaches the native as a 32-bit word whose upper bytes mean nothing.
inline bool AudioScriptBool(int32_t value) { return (value & 0xFF) != 0; }

// A property name crosses the boundary as its one int32 id, by reference.
struct ScriptPropertyName
{
    int32_t id;
};

// A new script AnimationCurve that owns a copy of the curve (or an empty one for null).
ScriptingObjectPtr NewScriptAnimationCurve(const AnimationCurve* source);
// The native curve behind a script AnimationCurve; a null reference or a curve without its native
// value raises a NullReferenceException, so nothing is read through a missing curve.
const AnimationCurve& RequiredScriptAnimationCurve(ScriptingObjectPtr curve);

// The per-class tables of the main audio block, each closed by a null entry.
extern const InternalCallEntry kAudioExtensionManagerCalls[];
extern const InternalCallEntry kAudioClipCalls[];
extern const InternalCallEntry kAudioListenerCalls[];
extern const InternalCallEntry kAudioSourceCalls[];
extern const InternalCallEntry kAudioReverbZoneCalls[];
// The built-in filters: low-pass, high-pass, distortion, echo, chorus, reverb.
extern const InternalCallEntry kAudioFilterCalls[];
extern const InternalCallEntry kMicrophoneCalls[];

// The mixer asset blocks, registered after the main block in this order.
extern const InternalCallEntry kAudioMixerCalls[];
extern const InternalCallEntry kAudioMixerSnapshotCalls[];
extern const InternalCallEntry kAudioMixerGroupCalls[];
// The playable blocks, registered after the mixer blocks in this order.
extern const InternalCallEntry kAudioPlayableGraphExtensionsCalls[];
extern const InternalCallEntry kAudioMixerPlayableCalls[];
extern const InternalCallEntry kAudioClipPlayableCalls[];
extern const InternalCallEntry kAudioPlayableOutputCalls[];

// The main block's tables in registration order, closed by a null table.
const InternalCallEntry* const* GetAudioMainCallTables();
// The mixer blocks' tables in registration order, closed by a null table.
const InternalCallEntry* const* GetAudioMixerCallTables();
// Registers the main block, then the mixer blocks, each table in order.
void RegisterAudioMainCalls();
