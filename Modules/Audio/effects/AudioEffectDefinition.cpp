/*
 * Connects the engine's audio effect definitions to the sound kit's DSP units. Definition records
 * are filled from a plug-in's definition, a built-in unit type or a kit description, and each owns
 * copies of its parameter tables. Handles hold a reference to a record, and so does the state of
 * each unit that InstantiateEffect creates from one. That state travels as the unit's user data;
 * the bridge callbacks fetch it back, refresh the host clock where needed and forward to the
 * definition's own callbacks. A record is freed when its last reference goes, so units can outlive
 * the handle they came from.
 */
#include "Modules/Audio/effects/AudioEffectDefinition.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include "Modules/Audio/AudioEffectHostState.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

using namespace SoundKit;

namespace
{
// Description texts are copied for the kit with this bound, as the kit's own texts are.
const size_t kMaxDescriptionLength = 255;
const float kIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Copies at most size - 1 characters of text that need not be terminated within size.
template<size_t N>
void CopyBounded(char (&target)[N], const char* source, size_t sourceSize)
{
    // The limit is the smaller of the source's size and N - 1. A 32-byte name without a terminator
    // copied into a char[32] keeps 31 characters and gains a zero; a null source gives an empty
    // string.
    const size_t length = source ? strnlen(source, sourceSize < N - 1 ? sourceSize : N - 1) : 0;
    // Source and target may be the same array, as when MakeDefinitionFromPlugin terminates a name
    // in place, so memcpy would not do.
    std::memmove(target, source ? source : "", length);
    target[length] = 0;
}

// Returns an allocated string even for null text, then an empty one. The callers' record owns it
// through its descriptions table, and FreeParameterTables frees it.
char* CopyDescription(const char* text)
{
    const size_t length = text ? strnlen(text, kMaxDescriptionLength) : 0;
    char* copy = static_cast<char*>(TOVAN_MALLOC(kMemAudio, length + 1));
    std::memcpy(copy, text ? text : "", length);
    copy[length] = 0;
    return copy;
}

void AllocateParameterTables(AudioEffectDefinitionRecord& record, uint32_t count)
{
    // The count is kept apart from the definition's numParameters because it governs freeing. With
    // a count of 0 the table pointers stay null, as ClearRecord left them.
    record.ownedParameterCount = count;
    if (count == 0)
        return;
    record.kitParameters = static_cast<DSPParameterDescription*>(TOVAN_CALLOC(kMemAudio, count, sizeof(DSPParameterDescription)));
    record.parameters = static_cast<AudioEffectParameterDefinition*>(TOVAN_CALLOC(kMemAudio, count, sizeof(AudioEffectParameterDefinition)));
    record.descriptions = static_cast<char**>(TOVAN_CALLOC(kMemAudio, count, sizeof(char*)));
}

void FreeParameterTables(AudioEffectDefinitionRecord& record)
{
    // The strings go before the array that holds their pointers. Resetting the count at the end
    // keeps a later call from walking the freed array.
    for (uint32_t i = 0; i < record.ownedParameterCount; ++i)
        TOVAN_FREE(kMemAudio, record.descriptions[i]);
    TOVAN_FREE(kMemAudio, record.descriptions);
    TOVAN_FREE(kMemAudio, record.parameters);
    TOVAN_FREE(kMemAudio, record.kitParameters);
    record.descriptions = nullptr;
    record.parameters = nullptr;
    record.kitParameters = nullptr;
    record.ownedParameterCount = 0;
}

// Each maker starts here, so a record can be filled again without leaking its earlier tables. The
// reference count is not touched.
void ClearRecord(AudioEffectDefinitionRecord& record)
{
    FreeParameterTables(record);
    std::memset(&record.description, 0, sizeof(record.description));
    std::memset(&record.definition, 0, sizeof(record.definition));
}

// The kit's label "hz" is shown as "Hz".
void NormaliseUnit(char (&label)[16])
{
    if (std::strcmp(label, "hz") == 0)
        std::memcpy(label, "Hz", 3);
}

// A null return always comes with an error in result, and a state always comes with OK. Callers
// therefore test only the pointer, and may return result unchanged when the definition has no
// callback to run.
AudioEffectState* StateOf(DSPState* kitState, Result* result)
{
    void* userData = nullptr;
    *result = kitState && kitState->instance ? kitState->instance->getUserData(&userData) : ERR_INVALID_HANDLE;
    if (*result != OK)
        return nullptr;
    if (!userData)
        *result = ERR_INVALID_HANDLE;
    return static_cast<AudioEffectState*>(userData);
}

// The clock and flags a callback sees: the host's, copied before the call.
void RefreshState(AudioEffectState& state)
{
    const AudioEffectHostState& host = GetAudioEffectHostState();
    const uint32_t hostFlags = host.flags.load(std::memory_order_relaxed) & (kAudioEffectStatePlaying | kAudioEffectStatePaused);
    // Only the playing and paused bits are replaced. The unit's own bits, such as the side-chain
    // target bit set by InstantiateEffect, must survive each refresh.
    state.flags = (state.flags & ~uint32_t(kAudioEffectStatePlaying | kAudioEffectStatePaused)) | hostFlags;
    state.currentDSPTick = host.dspTick.load(std::memory_order_relaxed);
    state.sampleRate = uint32_t(host.sampleRate.load(std::memory_order_relaxed));
    state.dspBufferSize = host.dspBufferSize.load(std::memory_order_relaxed);
}

Result Forwarded(int32_t result)
{
    // Definition callbacks report success as 0; any other number becomes the same kit error, so
    // the particular code is not passed on.
    return result == 0 ? OK : ERR_UNSUPPORTED;
}

void FreeSpatializerData(AudioEffectState& state)
{
    if (state.spatializerData)
        TOVAN_FREE(kMemAudio, state.spatializerData);
    state.spatializerData = nullptr;
}

// Runs while InstantiateEffect is still inside createDSP, so the state's unit pointer is not set
// yet when the definition's create callback sees it.
Result BridgeCreate(DSPState* kitState)
{
    Result result;
    AudioEffectState* state = StateOf(kitState, &result);
    if (!state)
        return result;
    RefreshState(*state);
    const AudioEffectDefinition& definition = state->record->definition;
    if (definition.flags & kAudioEffectSpatializer)
    {
        // The block begins with two 4x4 matrices, floats 0-15 and 16-31, both set to identity;
        // what follows stays zero. It is attached before the create callback so that the callback
        // can already use it.
        float* data = static_cast<float*>(TOVAN_CALLOC(kMemAudio, 1, kAudioSpatializerDataSize));
        std::memcpy(data, kIdentity4x4, sizeof(kIdentity4x4));
        std::memcpy(data + 16, kIdentity4x4, sizeof(kIdentity4x4));
        state->spatializerData = data;
    }
    if (definition.create)
    {
        result = Forwarded(definition.create(state));
        // The kit destroys a unit whose creation failed without a release call: what the bridge
        // allocated for it goes now.
        if (result != OK)
        {
            FreeSpatializerData(*state);
            return result;
        }
    }
    kitState->pluginData = state;
    return OK;
}

Result BridgeRelease(DSPState* kitState)
{
    Result result;
    AudioEffectState* state = StateOf(kitState, &result);
    if (!state)
        return result;
    // Clearing the user data first makes any later callback on this unit fail in StateOf instead
    // of reaching a freed state.
    kitState->instance->setUserData(nullptr);
    // The record pointer is saved because the state is freed before the reference is given back.
    // That release comes last, as it may delete the definition whose callback is used below.
    AudioEffectDefinitionRecord* record = state->record;
    // An error from the callback is returned to the kit, but the cleanup below happens either way.
    if (record->definition.release)
        result = Forwarded(record->definition.release(state));
    FreeSpatializerData(*state);
    TOVAN_FREE(kMemAudio, state);
    record->Release();
    return result;
}

// Calls the definition's callback when it has one.
template<auto Callback, class... Arguments>
Result ForwardToDefinition(DSPState* kitState, Arguments... arguments)
{
    Result result;
    AudioEffectState* state = StateOf(kitState, &result);
    if (!state)
        return result;
    // Callback is a pointer to a data member and picks one function pointer out of the definition.
    // A definition that leaves it null counts as having succeeded.
    const auto callback = state->record->definition.*Callback;
    return callback ? Forwarded(callback(state, arguments...)) : OK;
}

Result BridgeReset(DSPState* kitState)
{
    return ForwardToDefinition<&AudioEffectDefinition::reset>(kitState);
}

// Processes one block: refreshes the clock, compares it with the previous block's, runs the
// definition's callback and clears the side chain either before or after it.
Result BridgeProcess(DSPState* kitState, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    Result result;
    AudioEffectState* state = StateOf(kitState, &result);
    if (!state)
        return result;
    RefreshState(*state);
    const AudioEffectDefinition& definition = state->record->definition;
    float* sideChain = (state->flags & kAudioEffectStateSideChainTarget) ? state->sideChainBuffer : nullptr;
    // Clearing never runs past the slice the owner handed out.
    size_t sideChainFloats = size_t(frames) * size_t(inChannels > 0 ? inChannels : 0);
    // A recorded length of 0 means no limit is known, and the block's own size is used. Otherwise
    // 1024 frames of 6 channels, 6144 floats, are cut to 2048 if the slice holds 2048.
    if (state->sideChainLength != 0 && sideChainFloats > state->sideChainLength)
        sideChainFloats = state->sideChainLength;
    const size_t sideChainBytes = sideChainFloats * sizeof(float);
    // A gap since the last block leaves stale samples in the side chain: the target hears none.
    const bool contiguous = state->currentDSPTick - state->previousDSPTick == frames;
    if (sideChain && !contiguous)
        std::memset(sideChain, 0, sideChainBytes);
    if (definition.process)
        result = Forwarded(definition.process(state, in, out, frames, inChannels, outChannels));
    // After a contiguous block the samples just heard are cleared, so that the next block's input
    // starts from silence. After a gap the buffer was already cleared before the call.
    if (sideChain && contiguous)
        std::memset(sideChain, 0, sideChainBytes);
    // Stored even when the callback failed, so the gap test depends on the clock alone. With 4096
    // stored, a block of 1024 frames at tick 5120 is contiguous.
    state->previousDSPTick = state->currentDSPTick;
    return result;
}

Result BridgeSetPosition(DSPState* kitState, unsigned int position)
{
    return ForwardToDefinition<&AudioEffectDefinition::setPosition>(kitState, uint32_t(position));
}

// A value reaches the definition within its parameter's range: an index the table lacks is
// refused, and so is a value that is not a number.
Result BridgeSetParameter(DSPState* kitState, int index, float value)
{
    Result result;
    AudioEffectState* state = StateOf(kitState, &result);
    if (!state)
        return result;
    const AudioEffectDefinition& definition = state->record->definition;
    // Without a setter there is nothing to protect, so any index or value is accepted and ignored.
    if (!definition.setFloatParameter)
        return OK;
    if (index < 0 || uint32_t(index) >= definition.numParameters || !definition.parameters)
        return ERR_INVALID_PARAM;
    // Checked before the clamp because both comparisons are false for NaN, which would pass
    // through unchanged.
    if (std::isnan(value))
        return ERR_INVALID_FLOAT;
    const AudioEffectParameterDefinition& parameter = definition.parameters[index];
    // With a range of 0 to 1, a value of 1.5 becomes 1. A range whose minimum lies above its
    // maximum is not applied.
    if (parameter.min <= parameter.max)
        value = value < parameter.min ? parameter.min : value > parameter.max ? parameter.max : value;
    return ForwardToDefinition<&AudioEffectDefinition::setFloatParameter>(kitState, int32_t(index), value);
}

Result BridgeGetParameter(DSPState* kitState, int index, float* value, char* valueText)
{
    return ForwardToDefinition<&AudioEffectDefinition::getFloatParameter>(kitState, int32_t(index), value, valueText);
}

// Sets just these callbacks and leaves the other fields alone: zero after ClearRecord, or the
// source's values when a whole kit description was copied in first.
void InstallBridgeCallbacks(DSPDescription& description)
{
    description.create = BridgeCreate;
    description.release = BridgeRelease;
    description.reset = BridgeReset;
    description.read = BridgeProcess;
    description.setPosition = BridgeSetPosition;
    description.setParameter = BridgeSetParameter;
    description.getParameter = BridgeGetParameter;
}

// The kit's description of one engine parameter, with its own copy of the description text.
void DescribeForKit(AudioEffectDefinitionRecord& record, uint32_t index, const AudioEffectParameterDefinition& parameter)
{
    DSPParameterDescription& kit = record.kitParameters[index];
    kit.min = parameter.min;
    kit.max = parameter.max;
    kit.defaultValue = parameter.defaultValue;
    CopyBounded(kit.name, parameter.name, sizeof(parameter.name));
    CopyBounded(kit.label, parameter.unit, sizeof(parameter.unit));
    record.descriptions[index] = CopyDescription(parameter.description);
    // The kit's description points at the record's copy, because the parameter's own text may be a
    // local buffer of the caller. It stays valid until the tables are freed.
    kit.description = record.descriptions[index];
}
} // namespace

void AudioEffectDefinitionRecord::Release()
{
    // fetch_sub returns the count before the decrement, so the caller that sees 1 was the last
    // holder and deletes the record. The acquire-release order makes the other holders' earlier
    // writes visible to it.
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    FreeParameterTables(*this);
    TOVAN_DELETE(this, kMemAudio);
}

void BuiltInEffectName(const char* kitName, char (&name)[32])
{
    // "FMOD Echo" becomes "Echo"; a name without the prefix, the space included, is kept whole.
    const char* shown = std::strncmp(kitName, "FMOD ", 5) == 0 ? kitName + 5 : kitName;
    CopyBounded(name, shown, sizeof(name));
}

void ApplyParameterDisplayRules(AudioEffectParameterDefinition& parameter)
{
    // A percentage stored as 0-1 gets the scale 100, so 0.25 reads as 25; one whose maximum is 100
    // keeps 1. Plug-in parameters do not pass through here and keep the values their definition
    // carries.
    parameter.displayScale = (std::strcmp(parameter.unit, "%") == 0 && parameter.max == 1.0f) ? 100.0f : 1.0f;
    parameter.displayExponent = (strcasecmp(parameter.unit, "ms") == 0 || strcasecmp(parameter.unit, "Hz") == 0) ? 3.0f : 1.0f;
}

bool MakeDefinitionFromPlugin(AudioEffectDefinitionRecord& record, const AudioEffectDefinition& source, const char* libraryName)
{
    ClearRecord(record);
    char name[32];
    CopyBounded(name, source.name, sizeof(source.name));
    // The plug-in says how large its records are: anything smaller than the engine reads would
    // be read past its end.
    if (source.structSize < sizeof(AudioEffectDefinition) || source.parameterStructSize < sizeof(AudioEffectParameterDefinition) ||
        source.numParameters > kAudioEffectMaxParameters || (source.numParameters > 0 && !source.parameters))
    {
        ErrorStringFormat("The audio effect '%s' of the native plug-in '%s' is refused: its definition declares a record of %u bytes, "
                          "parameter records of %u bytes and %u parameters (at least %u and %u bytes, at most %u parameters)",
            name, libraryName ? libraryName : "", source.structSize, source.parameterStructSize, source.numParameters,
            unsigned(sizeof(AudioEffectDefinition)), unsigned(sizeof(AudioEffectParameterDefinition)), kAudioEffectMaxParameters);
        // The refused record is left cleared, without tables or callbacks.
        return false;
    }
    // Copies the leading part the engine knows, however large the plug-in's record is. The name is
    // then replaced by the terminated copy, and the parameters pointer by the record's own table.
    std::memcpy(&record.definition, &source, sizeof(AudioEffectDefinition));
    std::memcpy(record.definition.name, name, sizeof(name));
    std::memcpy(record.description.name, name, sizeof(name));
    InstallBridgeCallbacks(record.description);
    const uint32_t count = source.numParameters;
    AllocateParameterTables(record, count);
    record.description.numParameters = int(count);
    record.description.parameters = record.kitParameters;
    record.definition.parameters = record.parameters;
    // The source table is walked in bytes, since its stride is the plug-in's record size and not
    // the engine's. With records of 72 bytes, parameter 2 starts at byte 144.
    const uint8_t* table = reinterpret_cast<const uint8_t*>(source.parameters);
    for (uint32_t i = 0; i < count; ++i)
    {
        // A newer plug-in's parameter records may be larger: the engine reads the part it knows.
        AudioEffectParameterDefinition& parameter = record.parameters[i];
        std::memcpy(&parameter, table + size_t(i) * source.parameterStructSize, sizeof(parameter));
        CopyBounded(parameter.name, parameter.name, sizeof(parameter.name));
        CopyBounded(parameter.unit, parameter.unit, sizeof(parameter.unit));
        DescribeForKit(record, i, parameter);
    }
    return true;
}

// Creates a temporary unit just to read its name and parameters, then releases it. No bridge
// callbacks are installed, as InstantiateEffect creates such effects directly by type. On failure
// the record is still filled, with an empty name and no parameters, and false is returned.
bool MakeDefinitionFromBuiltInType(AudioEffectDefinitionRecord& record, System& system, DSPType type)
{
    ClearRecord(record);
    DSP* unit = nullptr;
    bool failed = false;
    if (system.createDSPByType(type, &unit) != OK || !unit)
    {
        ErrorStringFormat("Instantiation of FMOD effect type %d failed", int(type));
        unit = nullptr;
        failed = true;
    }
    int count = 0;
    char kitName[32] = {};
    if (unit)
    {
        unit->getNumParameters(&count);
        unit->getInfo(kitName, nullptr, nullptr, nullptr, nullptr);
    }
    // The count stays 0 when there is no unit, which also keeps the loop below from using the null
    // pointer.
    count = count < 0 ? 0 : (count > int(kAudioEffectMaxParameters) ? int(kAudioEffectMaxParameters) : count);
    BuiltInEffectName(kitName, record.definition.name);
    std::memcpy(record.description.name, record.definition.name, sizeof(record.description.name));
    record.definition.structSize = sizeof(AudioEffectDefinition);
    record.definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    record.definition.numParameters = uint32_t(count);
    AllocateParameterTables(record, uint32_t(count));
    record.description.numParameters = count;
    record.description.parameters = record.kitParameters;
    record.definition.parameters = record.parameters;
    for (int i = 0; i < count; ++i)
    {
        AudioEffectParameterDefinition& parameter = record.parameters[i];
        char description[kMaxDescriptionLength + 1] = {};
        unit->getParameterInfo(i, parameter.name, parameter.unit, description, int(sizeof(description)), &parameter.min, &parameter.max);
        // Nothing has been set on the fresh unit, so its current value is taken as the default.
        unit->getParameter(i, &parameter.defaultValue, nullptr, 0);
        NormaliseUnit(parameter.unit);
        parameter.description = description;
        DescribeForKit(record, uint32_t(i), parameter);
        // The local buffer ends with this iteration, so the parameter is pointed at the copy
        // DescribeForKit has just made.
        parameter.description = record.descriptions[i];
        ApplyParameterDisplayRules(parameter);
    }
    if (unit)
        unit->release();
    return !failed;
}

void MakeDefinitionFromDSPDescription(AudioEffectDefinitionRecord& record, const DSPDescription& source)
{
    ClearRecord(record);
    // The whole source is copied first; its callbacks, parameter count and table pointer are then
    // replaced so that the record refers to its own tables.
    record.description = source;
    InstallBridgeCallbacks(record.description);
    // A missing table or a count of zero or less gives no parameters, and a larger count is cut to
    // the engine's maximum.
    const uint32_t count = source.numParameters > 0 && source.parameters
        ? (uint32_t(source.numParameters) > kAudioEffectMaxParameters ? kAudioEffectMaxParameters : uint32_t(source.numParameters))
        : 0;
    record.definition.structSize = sizeof(AudioEffectDefinition);
    record.definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    AllocateParameterTables(record, count);
    record.description.numParameters = int(count);
    record.description.parameters = record.kitParameters;
    for (uint32_t i = 0; i < count; ++i)
    {
        const DSPParameterDescription& kit = source.parameters[i];
        AudioEffectParameterDefinition& parameter = record.parameters[i];
        CopyBounded(parameter.name, kit.name, sizeof(kit.name));
        CopyBounded(parameter.unit, kit.label, sizeof(kit.label));
        // The unit is normalised before DescribeForKit so that the kit's label and the engine's
        // unit agree.
        NormaliseUnit(parameter.unit);
        parameter.min = kit.min;
        parameter.max = kit.max;
        parameter.defaultValue = kit.defaultValue;
        parameter.description = kit.description;
        DescribeForKit(record, i, parameter);
        parameter.description = record.descriptions[i];
        ApplyParameterDisplayRules(parameter);
    }
}

bool CreateHandleForDefinition(AudioEffectDefinitionHandle& handle, const AudioEffectDefinition& definition, const char* libraryName)
{
    AudioEffectDefinitionRecord* record = TOVAN_NEW(AudioEffectDefinitionRecord, kMemAudio)();
    if (!MakeDefinitionFromPlugin(*record, definition, libraryName))
    {
        // The handle has not been touched yet, so after a refusal it keeps its earlier definition.
        record->Release();
        return false;
    }
    ReleaseDefinitionHandle(handle);
    handle.record = record;
    handle.failed = false;
    handle.present = true;
    handle.builtInType = 0;
    return true;
}

void CreateHandleForBuiltInType(AudioEffectDefinitionHandle& handle, System& system, DSPType type)
{
    AudioEffectDefinitionRecord* record = TOVAN_NEW(AudioEffectDefinitionRecord, kMemAudio)();
    const bool made = MakeDefinitionFromBuiltInType(*record, system, type);
    // Unlike the plug-in case, the old record is replaced even when the new one could not be made;
    // failed then tells the two outcomes apart.
    ReleaseDefinitionHandle(handle);
    handle.record = record;
    handle.failed = !made;
    handle.present = true;
    handle.builtInType = int32_t(type);
}

void ReleaseDefinitionHandle(AudioEffectDefinitionHandle& handle)
{
    if (handle.record)
        handle.record->Release();
    // Only the record pointer is reset, so a second call does nothing. The handle's other fields
    // keep their values, and units already created hold references of their own.
    handle.record = nullptr;
}

DSP* InstantiateEffect(const AudioEffectDefinitionHandle& handle, System& system, void* effectData, float* sideChainBuffer, void* additional,
    void** outSpatializerData, uint32_t sideChainLength)
{
    // Built-in effects need no bridge state: the side chain, effect data and additional pointer
    // are unused, and outSpatializerData is not written.
    if (handle.builtInType != 0)
    {
        DSP* unit = nullptr;
        return system.createDSPByType(DSPType(handle.builtInType), &unit) == OK ? unit : nullptr;
    }
    AudioEffectDefinitionRecord* record = handle.record;
    if (!record)
        return nullptr;
    // Zeroed memory gives the flags, the previous tick and the spatializer pointer their starting
    // values.
    AudioEffectState* state = static_cast<AudioEffectState*>(TOVAN_CALLOC(kMemAudio, 1, sizeof(AudioEffectState)));
    state->structSize = kAudioEffectStateVisibleSize;
    state->effectData = effectData;
    // This reference belongs to the unit's state and is given back by BridgeRelease, or below if
    // the unit cannot be created.
    record->AddReference();
    state->record = record;
    state->sideChainBuffer = sideChainBuffer;
    state->sideChainLength = sideChainBuffer ? sideChainLength : 0;
    state->hostVersion = kAudioEffectHostVersion;
    state->additional = additional;
    state->hostState = &GetAudioEffectHostState();
    if (record->definition.flags & kAudioEffectSideChainTarget)
        state->flags |= kAudioEffectStateSideChainTarget;

    // Each unit's own copy of the description carries its state: the shared record is not
    // written while other units may read it.
    DSPDescription description = record->description;
    // This is the pointer that StateOf reads back in every bridge callback.
    description.userData = state;
    DSP* unit = nullptr;
    if (system.createDSP(&description, &unit) != OK || !unit)
    {
        // The kit makes no release call for a unit that failed to be created, so the state and its
        // reference are given up here.
        record->Release();
        TOVAN_FREE(kMemAudio, state);
        return nullptr;
    }
    state->unit = unit;
    // BridgeCreate has filled spatializerData by now if the definition asked for it. The caller's
    // pointer is written only in that case, and the memory still belongs to the state and goes
    // with the unit.
    if (outSpatializerData && state->spatializerData)
        *outSpatializerData = state->spatializerData;
    return unit;
}
