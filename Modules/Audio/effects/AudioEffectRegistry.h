#pragma once
// The effect definitions native plug-ins export, found by name. Each refresh asks every loaded
// plug-in again: a definition is copied once and kept while some plug-in still exports its name;
// units made from a definition that left keep their record through its reference count.
// Threads: main thread.
#include <cstdint>
#include "Modules/Audio/effects/AudioEffectDefinition.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// A plug-in's entry point: sets *definitions to its array of definitions, answers their number.
extern const char kAudioEffectDefinitionsEntryName[];

class AudioEffectRegistry
{
public:
    AudioEffectRegistry() = default;
    AudioEffectRegistry(const AudioEffectRegistry&) = delete;
    AudioEffectRegistry& operator=(const AudioEffectRegistry&) = delete;
    ~AudioEffectRegistry() { Clear(); }

    // Refreshes from the loaded native plug-ins, in load order; the first plug-in to export a
    // name supplies its definition. Null and a count of 0 while audio is disabled or none exist.
    AudioEffectDefinitionHandle* const* GetAudioEffectDefinitions(bool audioDisabled, uint32_t* count);
    // One plug-in's definitions, as a refresh adds them (the registry's own refresh calls this).
    void AddDefinitions(AudioEffectDefinition* const* definitions, int32_t count, const char* libraryName);
    // A handle for a built-in unit type; such handles stay for good.
    AudioEffectDefinitionHandle* AddBuiltInType(SoundKit::System& system, SoundKit::DSPType type);

    AudioEffectDefinitionHandle* Find(const char* name) const;
    // Appends the handles whose definition flags share a bit with the mask, in registry order.
    void Collect(uint64_t mask, dynamic_array<AudioEffectDefinitionHandle*>& out) const;
    size_t GetCount() const { return m_Handles.size(); }
    void Clear();

private:
    void BeginRefresh();
    void RemoveAbsent();

    dynamic_array<AudioEffectDefinitionHandle*> m_Handles;
};
