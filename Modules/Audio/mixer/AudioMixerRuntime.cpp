// Building and tearing down a mixer's runtime.
#include "Modules/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/mixer/MixerKitCheck.h"
#include "Modules/Audio/mixer/MixerLevels.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"

using namespace SoundKit;

// Builds the kit objects and arrays behind one mixer and takes them down again. Creation goes in a
// fixed order: mute group and channel groups, side-chain slices, effect units, fader units, wet
// and dry connections, parameter arrays, then the end of bypass and a first update. Each step
// reads what earlier ones left in the shared runtime record, indexed like the arrays of the
// constant. Failed kit calls are mostly logged and leave a null entry that later steps skip.
// Teardown releases the kit objects first and frees the memory they point into afterwards.
bool ReportMixerKitFailure(Result result, const char* file, int line)
{
    LogOutputPrintf(kLogOutputConsole, "FMOD error in %s line %d: code=%s (%d)\n", file, line, (SoundKit::ErrorString)(result), int(result));
    return false;
}

namespace
{
struct OutputFormat
{
    // These values stand when the kit query fails or reports nothing positive. A block length left
    // at 0 makes side-chain slices empty, so no effect gets one.
    int sampleRate = 48000;
    int channels = 8;
    unsigned int blockLength = 0;
};

OutputFormat QueryOutputFormat(System& system)
{
    OutputFormat format;
    int rate = 0, channels = 0;
    if (MIXER_KIT_CHECK(system.getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr)))
    {
        if (rate > 0)
            format.sampleRate = rate;
        if (channels > 0)
            format.channels = channels;
    }
    unsigned int length = 0;
    int count = 0;
    if (MIXER_KIT_CHECK(system.getDSPBufferSize(&length, &count)))
        format.blockLength = length;
    return format;
}

// Makes one of the mixer's own units through a temporary definition handle, which is released
// whether or not a unit came out. The unit is given `effectData` and `sideChain` as pointers into
// the runtime, so both must outlive it. Null when the handle or the unit cannot be made.
DSP* InstantiateOwnUnit(System& system, MixerUnitKind kind, void* effectData, float* sideChain, uint32_t sideChainLength)
{
    AudioEffectDefinitionHandle handle;
    if (!CreateHandleForDefinition(handle, GetMixerUnitDefinition(kind), nullptr))
        return nullptr;
    DSP* unit = InstantiateEffect(handle, system, effectData, sideChain, nullptr, nullptr, sideChainLength);
    ReleaseDefinitionHandle(handle);
    return unit;
}

AudioEffectDefinitionHandle* FindPluginDefinition(const char* name)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !name)
        return nullptr;
    uint32_t count = 0;
    manager->GetAudioEffectDefinitions(&count);
    return manager->GetEffectRegistry().Find(name);
}

const char* PluginName(const AudioMixerConstant& c, int32_t type)
{
    // Plugin types are numbered from kMixerEffectFirstPlugin, and the distance from it picks the
    // name in the buffer: first plugin type plus 2 gives name 2. Callers test the type first,
    // since a smaller one would wrap to a huge unsigned index.
    return GetMixerBufferName(c.pluginEffectNameBuffer.Get(), c.pluginEffectNameBufferSize, uint32_t(type - kMixerEffectFirstPlugin));
}

// A plugin counts only if its definition is registered and carries the side-chain flag. A plugin
// that cannot be found is therefore no target and uses up no slice.
bool IsSideChainTarget(const AudioMixerConstant& c, const EffectConstant& e)
{
    if (e.type == kMixerEffectDuckVolume || e.type == kMixerEffectReceive)
        return true;
    if (e.type < kMixerEffectFirstPlugin)
        return false;
    AudioEffectDefinitionHandle* handle = FindPluginDefinition(PluginName(c, e.type));
    return handle && handle->record && (handle->record->definition.flags & kAudioEffectSideChainTarget);
}

// Each side-chain target receives the next slice while whole slices remain.
void AssignSideChainSlices(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    uint64_t cursor = 0;
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        // With an empty slice the range test below would pass for every target and hand them all
        // the same pointer, so nothing is assigned in that case.
        if (!IsSideChainTarget(c, c.effects[i]) || r.sideChainSliceFloats == 0)
            continue;
        // With slices of 8192 floats and two buffers (16384 floats), targets one and two start at
        // 0 and 8192. A third would need 16384 + 8192 floats, so the loop ends and it gets no
        // slice.
        if (cursor + r.sideChainSliceFloats > r.sideChainFloats)
            break;
        r.effects[i].sideChainBuffer = r.sideChainBuffers + cursor;
        cursor += r.sideChainSliceFloats;
    }
}

// Puts a unit into its group's chain and ignores a null one, so callers need not test the result
// of instantiation. With `bypassFirst` the unit is bypassed before it joins, so it does not
// process while the rest of the runtime is still being built; CreateAudioMixerRuntime ends the
// bypass.
void AddUnit(AudioMixerRuntime& r, const EffectConstant& e, DSP* unit, bool bypassFirst)
{
    if (!unit)
        return;
    if (bypassFirst)
        MIXER_KIT_CHECK(unit->setBypass(true));
    if (ChannelGroup* group = r.channelGroups[e.groupConstantIndex])
        MIXER_KIT_CHECK(group->addDSP(unit, nullptr));
}

void ReportNoUnit(int32_t builtInType)
{
    ErrorStringFormat("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n", builtInType);
}

// Makes the unit for one effect and adds it to its group. Side-chain slices must already be
// assigned, and the group flags already set, because the cases below read both. When no unit
// results, `unit` stays null and later steps pass the effect over.
void CreateEffectUnit(const AudioMixerConstant& c, AudioMixerRuntime& r, System& system, uint32_t index)
{
    const EffectConstant& e = c.effects[index];
    MixerEffectRuntime& effect = r.effects[index];
    effect.unit = nullptr;
    // The number shown in the failure report: 1 for the mixer's own units, 0 for a plugin,
    // otherwise the kit type that was asked for.
    int32_t reportedType = 1;
    switch (e.type)
    {
        case kMixerEffectSend:
        {
            const uint32_t target = e.sendTargetEffectIndex;
            // A send without a target, or whose target got no slice, has nowhere to write. It gets
            // no unit, and the early return skips the failure report.
            if (target == kMixerNoIndex || !r.effects[target].sideChainBuffer)
                return;
            // Send and target share one slice; the send owns no storage of its own.
            effect.sideChainBuffer = r.effects[target].sideChainBuffer;
            effect.unit = InstantiateOwnUnit(system, MixerUnitKind::Send, &effect, effect.sideChainBuffer, r.sideChainSliceFloats);
            AddUnit(r, e, effect.unit, true);
            break;
        }
        case kMixerEffectReceive:
        case kMixerEffectDuckVolume:
        {
            const MixerUnitKind kind = e.type == kMixerEffectReceive ? MixerUnitKind::Receive : MixerUnitKind::DuckVolume;
            effect.unit = InstantiateOwnUnit(system, kind, &effect, effect.sideChainBuffer, r.sideChainSliceFloats);
            AddUnit(r, e, effect.unit, true);
            break;
        }
        case kMixerEffectAttenuation:
        {
            // An attenuation effect takes over the group's gain, so kMixerFaderApplyGain moves
            // from the fader state to the attenuation state. Leaving it on both would apply the
            // gain twice.
            MixerFaderState& state = r.attenuationStates[e.groupConstantIndex];
            effect.unit = InstantiateOwnUnit(system, MixerUnitKind::EmbeddedFader, &state, nullptr, 0);
            int rate = 48000;
            system.getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            InitMeterCoefficients(state, float(rate > 0 ? rate : 48000));
            state.flags.Set(state.flags.Get() | kMixerFaderApplyGain);
            MixerFaderState& fader = r.faderStates[e.groupConstantIndex];
            fader.flags.Set(fader.flags.Get() & ~kMixerFaderApplyGain);
            AddUnit(r, e, effect.unit, true);
            break;
        }
        default:
        {
            if (e.type >= kMixerEffectFirstPlugin)
            {
                const char* name = PluginName(c, e.type);
                AudioEffectDefinitionHandle* handle = FindPluginDefinition(name);
                const char* message = "Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                      "libraries and that the importer settings are set up correctly.";
                // A missing plugin is reported here by name and returns, so the general report at
                // the end is not added. A plugin that is found but fails to instantiate gets both
                // messages.
                if (!handle)
                {
                    ErrorStringFormat(message, name ? name : "");
                    return;
                }
                effect.unit = InstantiateEffect(*handle, system, nullptr, effect.sideChainBuffer, nullptr, nullptr, r.sideChainSliceFloats);
                if (!effect.unit)
                    ErrorStringFormat(message, handle->record ? handle->record->definition.name : "");
                reportedType = 0;
            }
            else
            {
                // Type 0 does not occur in authored data; like other kinds without a unit of
                // their own it becomes a plain mixing unit.
                const int32_t type = e.type > 0 ? e.type : int32_t(DSP_TYPE_MIXER);
                reportedType = type;
                if (system.createDSPByType(DSPType(type), &effect.unit) != OK)
                {
                    effect.unit = nullptr;
                    ErrorString("Could not initialise internal audio effect");
                }
            }
            // Kit and plugin units join without bypass, unlike the mixer's own units above.
            AddUnit(r, e, effect.unit, false);
            break;
        }
    }
    if (!effect.unit)
        ReportNoUnit(reportedType);
}

// Must follow the effect units, because an attenuation effect clears the gain flag tested here.
void CreateFaderUnits(const AudioMixerConstant& c, AudioMixerRuntime& r, System& system)
{
    for (uint32_t j = 0; j < c.groupCount; ++j)
    {
        // A fader with neither job gets no unit. Once an attenuation effect has taken the gain, an
        // ordinary group has no flag left and is skipped, while group 0 still has kMixerFaderMeter
        // and keeps its unit.
        if (!(r.faderStates[j].flags.Get() & (kMixerFaderApplyGain | kMixerFaderMeter)))
            continue;
        r.faderUnits[j] = InstantiateOwnUnit(system, MixerUnitKind::VUFader, &r.faderStates[j], nullptr, 0);
        if (!r.faderUnits[j])
            continue;
        MIXER_KIT_CHECK(r.faderUnits[j]->setBypass(true));
        MIXER_KIT_CHECK(r.channelGroups[j]->addDSP(r.faderUnits[j], nullptr));
    }
}

bool HasWetPath(const EffectConstant& e)
{
    return e.type != kMixerEffectSend && e.type != kMixerEffectReceive && e.type != kMixerEffectDuckVolume && e.wetMixLevelIndex != kMixerNoIndex;
}

// Gives each effect with a wet mix level a parallel dry route: the unit's input is also connected
// straight to its output, and both connections are kept so their levels can be set separately. All
// units must be in place first, since the neighbours are read from the chain as it stands and a
// unit inserted later would change them.
void ConnectWetAndDryPaths(const AudioMixerConstant& c, AudioMixerRuntime& r)
{
    for (uint32_t i = 0; i < c.effectCount; ++i)
    {
        MixerEffectRuntime& effect = r.effects[i];
        effect.wetConnection = effect.dryConnection = nullptr;
        // An effect without a unit reads as fully dry.
        effect.wetLevel.Set(effect.unit ? 1.0f : 0.0f);
        if (!effect.unit || !HasWetPath(c.effects[i]))
            continue;
        DSP* input = nullptr;
        DSP* output = nullptr;
        DSPConnection* unused = nullptr;
        if (!MIXER_KIT_CHECK(effect.unit->getInput(0, &input, &unused)) ||
            !MIXER_KIT_CHECK(effect.unit->getOutput(0, &output, &effect.wetConnection)) || !input || !output)
            continue;
        MIXER_KIT_CHECK(output->addInput(input, &effect.dryConnection));
    }
}

// Allocates and fills the parameter vectors; `valueCount` must already be set. `start` must be a
// valid snapshot index, which the caller ensures by clamping.
void InitParameters(const AudioMixerConstant& c, AudioMixerRuntime& r, MemoryLabelAllocator& allocator, int32_t start)
{
    const uint64_t n = r.valueCount;
    r.startValues = allocator.NewArray<float>(n);
    r.currentValues = allocator.NewArray<float>(n);
    r.previousValues = allocator.NewArray<float>(n);
    r.blendTargets = allocator.NewArray<float>(n);
    r.changed = allocator.NewArray<uint8_t>(n);
    r.exposedOverrides = allocator.NewArray<float>(c.exposedParameterCount);
    for (uint64_t p = 0; p < n; ++p)
    {
        // No finite value equals negative infinity, so each parameter differs from its previous
        // value at the first update and gets pushed to the kit.
        r.previousValues[p] = -std::numeric_limits<float>::infinity();
        r.startValues[p] = c.snapshots[0].values[p];
    }
    for (uint32_t i = 0; i < c.exposedParameterCount; ++i)
        r.exposedOverrides[i] = -std::numeric_limits<float>::infinity();
    // Progress 1 describes a transition that has already reached its end, so the mixer begins at
    // the start snapshot instead of moving towards it.
    r.transitionProgress = 1.0f;
    r.transitionTime = 0.0f;
    r.weightedMode = false;
    r.targetSnapshot = start;
}

void CreateGroups(const AudioMixerConstant& c, AudioMixerRuntime& r, System& system, const OutputFormat& format)
{
    for (uint32_t i = 0; i < c.groupCount; ++i)
    {
        if (i == 0)
        {
            InitMeterCoefficients(r.faderStates[0], float(format.sampleRate));
            r.faderStates[0].flags.Set(kMixerFaderMeter);
        }
        // The flag is added to the present ones so that group 0 keeps the metering set just above.
        r.faderStates[i].flags.Set(r.faderStates[i].flags.Get() | kMixerFaderApplyGain);
        MIXER_KIT_CHECK(system.createChannelGroup(GetGroupNameOf(c, i), &r.channelGroups[i]));
    }
    // A new mixer sits under the silent mute group until its output is attached.
    if (r.muteGroup && r.channelGroups[0])
        MIXER_KIT_CHECK(r.muteGroup->addGroup(r.channelGroups[0]));
    // Linking needs a second pass because a parent may have a higher index than its child. Group 0
    // is the root and has no parent to link to.
    for (uint32_t i = 1; i < c.groupCount; ++i)
    {
        ChannelGroup* parent = r.channelGroups[c.groups[i].parentConstantIndex];
        if (parent && r.channelGroups[i])
            MIXER_KIT_CHECK(parent->addGroup(r.channelGroups[i]));
    }
}
}

AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& c, System& system, MemoryLabelAllocator& allocator, int32_t startSnapshot,
    bool enableSuspend)
{
    if (!AudioMixerConstantHasContent(c))
        return nullptr;
    // Out-of-range snapshots are clamped, not refused: with 3 snapshots, -1 becomes 0 and 7
    // becomes 2.
    const int32_t start = startSnapshot < 0 ? 0 : std::min<int32_t>(startSnapshot, int32_t(c.snapshotCount) - 1);
    AudioMixerRuntime* r = allocator.NewArray<AudioMixerRuntime>(1);
    // Only the address is kept, so the constant must outlive the runtime.
    r->constant = &c;
    // The count of snapshot 0 sizes the parameter vectors for all snapshots.
    r->valueCount = c.snapshots[0].valueCount;
    r->channelGroups = allocator.NewArray<ChannelGroup*>(c.groupCount);
    r->faderUnits = allocator.NewArray<DSP*>(c.groupCount);
    r->attenuationStates = allocator.NewArray<MixerFaderState>(c.groupCount);
    r->faderStates = allocator.NewArray<MixerFaderState>(c.groupCount);
    r->effects = allocator.NewArray<MixerEffectRuntime>(c.effectCount, 8);
    r->groupMuted = allocator.NewArray<uint8_t>(c.groupCount);

    // The mute group comes before the other groups because CreateGroups hangs the root beneath it.
    if (MIXER_KIT_CHECK(system.createChannelGroup("MuteGroup", &r->muteGroup)))
        MIXER_KIT_CHECK(r->muteGroup->setMute(true));
    else
        r->muteGroup = nullptr;
    const OutputFormat format = QueryOutputFormat(system);
    CreateGroups(c, *r, system, format);

    // One slice holds one block for all output channels: 8 channels of 1024 samples make 8192
    // floats.
    r->sideChainSliceFloats = uint32_t(format.channels) * format.blockLength;
    r->sideChainFloats = uint64_t(c.numSideChainBuffers) * r->sideChainSliceFloats;
    r->sideChainBuffers = allocator.NewArray<float>(r->sideChainFloats);
    // All slices are handed out before any unit is made, since a send may come before its target
    // in index order.
    AssignSideChainSlices(c, *r);
    for (uint32_t i = 0; i < c.effectCount; ++i)
        CreateEffectUnit(c, *r, system, i);
    CreateFaderUnits(c, *r, system);
    ConnectWetAndDryPaths(c, *r);
    InitParameters(c, *r, allocator, start);

    // Bypass ends only now that the chains, connections and parameter arrays are complete.
    for (uint32_t i = 0; i < c.effectCount; ++i)
        if (r->effects[i].unit)
            MIXER_KIT_CHECK(r->effects[i].unit->setBypass(false));
    for (uint32_t j = 0; j < c.groupCount; ++j)
        if (r->faderUnits[j])
            MIXER_KIT_CHECK(r->faderUnits[j]->setBypass(false));
    if (enableSuspend)
        r->faderStates[0].flags.Set(r->faderStates[0].flags.Get() | kMixerFaderSuspendDetection);
    // A step of zero time brings the starting values into the kit before the caller gets the
    // runtime.
    UpdateAudioMixerRuntime(c, *r, 0.0f, 10000.0f);
    return r;
}

// Takes the same constant and allocator as the creation: the counts of the constant bound every
// loop here. Null is accepted and does nothing.
void DestroyAudioMixerRuntime(AudioMixerRuntime* r, const AudioMixerConstant& c, System& system, MemoryLabelAllocator& allocator)
{
    if (!r)
        return;
    for (uint32_t i = 0; i < c.effectCount; ++i)
        if (r->effects[i].unit)
            MIXER_KIT_CHECK(r->effects[i].unit->release());
    for (uint32_t j = 0; j < c.groupCount; ++j)
    {
        if (r->faderUnits[j])
            MIXER_KIT_CHECK(r->faderUnits[j]->release());
        if (r->channelGroups[j])
            MIXER_KIT_CHECK(r->channelGroups[j]->release());
    }
    if (r->muteGroup)
        MIXER_KIT_CHECK(r->muteGroup->release());
    // The units hold pointers to the effect and fader records, and their callbacks run on the
    // mixer thread. Release and this update therefore come before any of that memory is destroyed.
    MIXER_KIT_CHECK(system.update());
    // Destructors are called by hand because the arrays are freed below through plain void
    // pointers, which cannot run them.
    for (uint32_t i = 0; i < c.effectCount; ++i)
        r->effects[i].~MixerEffectRuntime();
    for (uint32_t j = 0; j < c.groupCount; ++j)
    {
        r->faderStates[j].~MixerFaderState();
        r->attenuationStates[j].~MixerFaderState();
    }
    // An array added to the runtime must be added here too, or it leaks. The side-chain slices of
    // the effects lie inside `sideChainBuffers` and are freed with it.
    void* arrays[] = {r->groupMuted, r->attenuationStates, r->faderStates, r->channelGroups, r->faderUnits, r->effects, r->startValues,
        r->currentValues, r->previousValues, r->changed, r->blendTargets, r->exposedOverrides, r->sideChainBuffers};
    for (void* array : arrays)
        allocator.Deallocate(array);
    allocator.Deallocate(r);
}
