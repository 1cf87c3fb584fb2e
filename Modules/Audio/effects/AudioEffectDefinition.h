#pragma once
// Effects that the sound kit does not build in, from native plug-ins or from the engine itself,
// are described by one record format: a name, flags, a table of float parameters and up to eight
// callbacks. A record is turned into a kit description whose callbacks forward to the
// definition's, each handed a per-unit state refreshed from the host clock before the call.
// The three records below are a binary interface with native plug-ins: their layout is fixed.
// Threads: records and handles are made on the main thread; the bridge callbacks run where the
// kit runs the unit (its mixer thread for processing).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "External/SoundKit/SoundKit.h"

struct AudioEffectState;
struct AudioEffectDefinitionRecord;

using AudioEffectCallback = int32_t (*)(AudioEffectState* state);
using AudioEffectProcessCallback = int32_t (*)(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels,
    int32_t outputChannels);
using AudioEffectSetPositionCallback = int32_t (*)(AudioEffectState* state, uint32_t position);
using AudioEffectSetFloatParameterCallback = int32_t (*)(AudioEffectState* state, int32_t index, float value);
using AudioEffectGetFloatParameterCallback = int32_t (*)(AudioEffectState* state, int32_t index, float* value, char* valueText);
using AudioEffectGetFloatBufferCallback = int32_t (*)(AudioEffectState* state, const char* name, float* buffer, int32_t sampleCount);

enum AudioEffectDefinitionFlags : uint64_t
{
    kAudioEffectSideChainTarget = 1u << 0,
    kAudioEffectSpatializer = 1u << 1,
    kAudioEffectAmbisonicDecoder = 1u << 2,
    // The plug-in applies the distance attenuation itself: its input is not scaled for it.
    kAudioEffectAppliesDistanceAttenuation = 1u << 3,
};

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint8_t unused[4];
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "plug-ins depend on this layout");

struct AudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t copiedWords[3];
    uint32_t numParameters;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};
static_assert(sizeof(AudioEffectDefinition) == 136, "plug-ins depend on this layout");
static_assert(offsetof(AudioEffectDefinition, name) == 32 && offsetof(AudioEffectDefinition, parameters) == 104, "plug-in layout");

enum AudioEffectStateFlags : uint32_t
{
    kAudioEffectStatePlaying = 1u << 0,
    kAudioEffectStatePaused = 1u << 1,
    kAudioEffectStateMuted = 1u << 2,
    kAudioEffectStateSideChainTarget = 1u << 3,
};

constexpr uint32_t kAudioEffectHostVersion = 0x10400;
constexpr uint32_t kAudioEffectStateVisibleSize = 80;

struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    uint32_t padding;
    void* hostState;
    void* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostVersion;
    void* additional;
    // The engine's own part: plug-ins never read below this line.
    // Floats the side-chain buffer holds from its start; 0 when its owner did not say.
    uint32_t sideChainLength;
    uint8_t reserved[28];
    AudioEffectDefinitionRecord* record;
    SoundKit::DSP* unit;
};
static_assert(sizeof(AudioEffectState) == 128 && offsetof(AudioEffectState, additional) == 72, "plug-ins depend on this layout");

// Two 4 x 4 matrices a spatializer's owner fills, then the rest of its data.
constexpr size_t kAudioSpatializerDataSize = 152;

// A definition as the kit and the engine both see it; shared by its handle and every unit made
// from it, freed with the last reference.
struct AudioEffectDefinitionRecord
{
    SoundKit::DSPDescription description;
    AudioEffectDefinition definition;
    std::atomic<int32_t> references{1};
    // Owned: the kit's parameter descriptions, the engine's parameter table and the copied
    // description texts (one per parameter, shared by both tables).
    SoundKit::DSPParameterDescription* kitParameters = nullptr;
    AudioEffectParameterDefinition* parameters = nullptr;
    char** descriptions = nullptr;
    uint32_t ownedParameterCount = 0;

    void AddReference() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

struct AudioEffectDefinitionHandle
{
    AudioEffectDefinitionRecord* record = nullptr;
    bool failed = false;
    bool present = false;
    // 0 for definitions made from engine records, else the kit's unit type.
    int32_t builtInType = 0;
};

// Fill a fresh record. A plug-in's definition is read within the sizes it declares: a record
// below the engine's sizes or with more than 256 parameters is refused with one error naming
// the library (false, the record left empty).
bool MakeDefinitionFromPlugin(AudioEffectDefinitionRecord& record, const AudioEffectDefinition& source, const char* libraryName);
bool MakeDefinitionFromBuiltInType(AudioEffectDefinitionRecord& record, SoundKit::System& system, SoundKit::DSPType type);
void MakeDefinitionFromDSPDescription(AudioEffectDefinitionRecord& record, const SoundKit::DSPDescription& source);

// The name the engine shows for a built-in unit: "FMOD Echo" is "Echo".
void BuiltInEffectName(const char* kitName, char (&name)[32]);
// Display scale and exponent of a parameter the engine describes itself.
void ApplyParameterDisplayRules(AudioEffectParameterDefinition& parameter);

bool CreateHandleForDefinition(AudioEffectDefinitionHandle& handle, const AudioEffectDefinition& definition, const char* libraryName);
void CreateHandleForBuiltInType(AudioEffectDefinitionHandle& handle, SoundKit::System& system, SoundKit::DSPType type);
void ReleaseDefinitionHandle(AudioEffectDefinitionHandle& handle);

// A unit for the definition, or null. `additional` is handed to the callbacks as is;
// `outSpatializerData` receives a spatializer's data block when asked for. `sideChainLength`,
// the floats the side-chain buffer holds, bounds what the bridge clears (0: unknown).
SoundKit::DSP* InstantiateEffect(const AudioEffectDefinitionHandle& handle, SoundKit::System& system, void* effectData, float* sideChainBuffer,
    void* additional, void** outSpatializerData = nullptr, uint32_t sideChainLength = 0);

// The most parameters a plug-in's definition may declare.
constexpr uint32_t kAudioEffectMaxParameters = 256;
