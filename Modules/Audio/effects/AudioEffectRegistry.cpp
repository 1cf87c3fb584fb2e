/*
 * Keeps one heap-allocated handle per effect name and brings the list up to date by mark and
 * sweep. A refresh first unmarks the plug-in handles, then walks the loaded plug-ins, marking
 * names already known and adding new ones, and finally deletes what stayed unmarked. Handles for
 * built-in types share the same list but are marked at the start, so the sweep passes over them.
 * The steps must run in that order, since the sweep trusts the marks left by the walk.
 */
#include "Modules/Audio/effects/AudioEffectRegistry.h"

#include <cstring>
#include <dlfcn.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/NativePluginRegistry.h"

const char kAudioEffectDefinitionsEntryName[] = "TovanGetAudioEffectDefinitions";

namespace
{
const size_t kReservedHandles = 1024;

// The file a plug-in's entry point lives in, for messages.
const char* LibraryNameOf(const void* address)
{
    // The path is cut down to its last component: "/data/lib/libecho.so" gives "libecho.so", and a
    // path without a slash is returned whole. An address that cannot be resolved gives an empty
    // string, not null.
    Dl_info info = {};
    if (dladdr(address, &info) && info.dli_fname)
    {
        const char* slash = std::strrchr(info.dli_fname, '/');
        return slash ? slash + 1 : info.dli_fname;
    }
    return "";
}
} // namespace

// While audio is disabled this returns before the refresh, so existing handles stay in the list
// although the caller is told there are none. Otherwise the result points into the registry's own
// array, which the next refresh may reorder or shrink.
AudioEffectDefinitionHandle* const* AudioEffectRegistry::GetAudioEffectDefinitions(bool audioDisabled, uint32_t* count)
{
    *count = 0;
    if (audioDisabled)
        return nullptr;
    BeginRefresh();
    // Each loaded plug-in in load order, asked through the plug-in table's own call.
    const size_t plugins = GetNativePluginCount();
    for (size_t index = 0; index < plugins; ++index)
    {
        NativePluginRecord plugin;
        // A plug-in without the entry point is skipped here, so handles only it supplied stay
        // unmarked and are swept below.
        if (!GetNativePluginRecord(index, plugin) || !plugin.getAudioEffectDefinitions)
            continue;
        AudioEffectDefinition** definitions = nullptr;
        const int32_t count = GetPluginAudioEffectDefinitions(index, reinterpret_cast<void***>(&definitions));
        AddDefinitions(definitions, count, LibraryNameOf(plugin.getAudioEffectDefinitions));
    }
    RemoveAbsent();
    *count = uint32_t(m_Handles.size());
    return m_Handles.empty() ? nullptr : m_Handles.data();
}

void AudioEffectRegistry::BeginRefresh()
{
    // Room for 1024 handles up front keeps the array from being reallocated as plug-ins are added,
    // until that many exist.
    if (m_Handles.capacity() < kReservedHandles)
        m_Handles.reserve(kReservedHandles);
    for (AudioEffectDefinitionHandle* handle : m_Handles)
        handle->present = handle->builtInType != 0;
}

void AudioEffectRegistry::AddDefinitions(AudioEffectDefinition* const* definitions, int32_t count, const char* libraryName)
{
    if (!definitions)
        return;
    // A negative count runs no iterations, so it is treated like an empty array.
    for (int32_t i = 0; i < count; ++i)
    {
        const AudioEffectDefinition* definition = definitions[i];
        if (!definition)
            continue;
        // A known name only renews the mark; the record copied earlier is not compared or
        // replaced. This also settles duplicates within one refresh, because the first definition
        // is already in the list when the second arrives.
        if (AudioEffectDefinitionHandle* known = Find(definition->name))
        {
            known->present = true;
            continue;
        }
        AudioEffectDefinitionHandle* handle = TOVAN_NEW(AudioEffectDefinitionHandle, kMemAudio)();
        if (!CreateHandleForDefinition(*handle, *definition, libraryName))
        {
            TOVAN_DELETE(handle, kMemAudio);
            continue;
        }
        m_Handles.push_back(handle);
    }
}

AudioEffectDefinitionHandle* AudioEffectRegistry::AddBuiltInType(SoundKit::System& system, SoundKit::DSPType type)
{
    // The handle is listed whatever the creation yields. One left without a record is passed over
    // by Find and Collect, yet still counts in GetCount.
    AudioEffectDefinitionHandle* handle = TOVAN_NEW(AudioEffectDefinitionHandle, kMemAudio)();
    CreateHandleForBuiltInType(*handle, system, type);
    m_Handles.push_back(handle);
    return handle;
}

// The last handle takes a removed one's place: the order is not kept across removals.
void AudioEffectRegistry::RemoveAbsent()
{
    // The index stays put after a removal, because the former last handle now sits in that slot
    // and has to be checked too. With A, B, C and B absent, C moves to slot 1 and is examined
    // next.
    for (size_t i = 0; i < m_Handles.size();)
    {
        AudioEffectDefinitionHandle* handle = m_Handles[i];
        if (handle->present)
        {
            ++i;
            continue;
        }
        ReleaseDefinitionHandle(*handle);
        TOVAN_DELETE(handle, kMemAudio);
        m_Handles.erase_swap_back(m_Handles.begin() + i);
    }
}

AudioEffectDefinitionHandle* AudioEffectRegistry::Find(const char* name) const
{
    for (AudioEffectDefinitionHandle* handle : m_Handles)
    {
        // The comparison is bounded by the 32-byte name field, so a name that fills it without a
        // terminator is not read past its end.
        if (handle->record && std::strncmp(handle->record->definition.name, name, sizeof(handle->record->definition.name)) == 0)
            return handle;
    }
    return nullptr;
}

void AudioEffectRegistry::Collect(uint64_t mask, dynamic_array<AudioEffectDefinitionHandle*>& out) const
{
    for (AudioEffectDefinitionHandle* handle : m_Handles)
    {
        if (handle->record && (handle->record->definition.flags & mask) != 0)
            out.push_back(handle);
    }
}

void AudioEffectRegistry::Clear()
{
    // Built-in handles go as well, unlike in a refresh. Pointers handed out by Find, Collect or
    // AddBuiltInType are dangling afterwards.
    for (AudioEffectDefinitionHandle* handle : m_Handles)
    {
        ReleaseDefinitionHandle(*handle);
        TOVAN_DELETE(handle, kMemAudio);
    }
    m_Handles.clear();
}
