#pragma once
// The live part of a mixer: one kit channel group per group of the constant linked into the
// group tree, one unit per effect, one gain-and-meter unit per group, and the parameter vector
// that snapshot transitions and exposed overrides drive. Each update pushes only the values that
// changed into the kit. A plain record made and destroyed by its mixer, all storage from the
// mixer's allocator. Main thread only; the units' callbacks run on the kit's mixer thread.
//
// The constant must have passed ValidateAudioMixerConstant: lookups and updates index its arrays
// without further checks. Operations taking an index from a caller check it themselves.
#include <cstdint>
#include "External/SoundKit/SoundKit.h"
#include "Runtime/Core/Containers/String.h"
#include "Modules/Audio/mixer/AudioMixerConstant.h"
#include "Modules/Audio/mixer/MixerEffectUnits.h"

struct AudioMixerRuntime
{
    SoundKit::ChannelGroup** channelGroups;
    SoundKit::DSP** faderUnits;
    MixerFaderState* attenuationStates;
    MixerFaderState* faderStates;
    MixerEffectRuntime* effects;
    uint64_t valueCount;
    float* startValues;
    float* currentValues;
    float* previousValues;
    uint8_t* changed;
    float* exposedOverrides;
    float transitionProgress;
    float transitionTime;
    float* blendTargets;
    bool weightedMode;
    int32_t targetSnapshot;
    uint8_t* groupMuted;
    SoundKit::ChannelGroup* muteGroup;
    float* sideChainBuffers;
    uint64_t sideChainFloats;
    uint32_t sideChainSliceFloats;
    const AudioMixerConstant* constant;
};

// Null when the constant cannot carry a runtime (no group or no snapshot).
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, SoundKit::System& system, MemoryLabelAllocator& allocator,
    int32_t startSnapshot, bool enableSuspend);
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime, const AudioMixerConstant& constant, SoundKit::System& system,
    MemoryLabelAllocator& allocator);
// `suspendThreshold` is a power ratio; 0 never suspends.
void UpdateAudioMixerRuntime(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime, float suspendThreshold);

void BeginSnapshotTransition(AudioMixerRuntime& runtime, int32_t snapshot, float timeToReach);
void BeginWeightedTransition(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, const int32_t* snapshots, const float* weights,
    uint32_t count, float timeToReach);
void SetMixerSuspended(AudioMixerRuntime& runtime, bool suspended);
bool IsMixerSuspended(const AudioMixerRuntime& runtime);
void ApplyEffectBypassStates(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
void SetGroupIsMuted(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, uint32_t group, bool muted);
SoundKit::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const GUID& group);
void AttachMixerOutput(AudioMixerRuntime& runtime, SoundKit::ChannelGroup& target);

int32_t FindGroupIndex(const AudioMixerConstant& constant, const GUID& id);
int32_t FindEffectIndex(const AudioMixerConstant& constant, const GUID& id);
int32_t FindSnapshotIndex(const AudioMixerConstant& constant, const char* name);
int32_t FindExposedParameterIndex(const AudioMixerConstant& constant, const char* name);
bool IsValidSnapshotIndex(const AudioMixerConstant& constant, int32_t index);
// Empty for an unknown group.
core::string GetGroupName(const AudioMixerConstant& constant, const GUID& group);
// "/Master/Music/Drums" for a group Drums under Music under the master group Master.
core::string GetGroupPath(const AudioMixerConstant& constant, const GUID& group);
// Empties `out`, then appends the GUIDs of the groups whose path contains `text` (byte-exact),
// depth-first from the root, children in index order.
void FindMatchingGroupIDs(const AudioMixerConstant& constant, const char* text, dynamic_array<GUID>& out);

// Overrides: negative infinity means unset. Indices out of range are ignored (NaN for a get).
void SetExposedParameter(AudioMixerRuntime& runtime, uint32_t index, float value);
void ClearExposedParameter(AudioMixerRuntime& runtime, uint32_t index);
float GetExposedParameter(const AudioMixerRuntime& runtime, uint32_t index);
void ClearExposedParameters(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
bool GetExposedParameters(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, float* values, uint32_t count);
bool SetExposedParameters(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, const float* values, uint32_t count);
float GetParameterValue(const AudioMixerRuntime& runtime, uint32_t index);

// 18 levels in dB: 8 channel means, the overall mean, 8 channel holds, the overall hold. Returns
// the output's speaker channel count, or 0 (levels untouched) for an unknown group.
int32_t GetGroupLevels(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const GUID& group, bool useAttenuationMeter,
    float* levels);
bool GetEffectFloatBuffer(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const GUID& effect, const char* name,
    float* buffer, int32_t samples);
float GetEffectUnitFigure(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const GUID& effect);

// The transition curve of `code` at progress t (other codes give 0).
float EvaluateTransitionCurve(uint32_t code, float start, float target, float t);
