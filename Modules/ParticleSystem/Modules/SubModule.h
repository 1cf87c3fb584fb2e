#pragma once
// The sub-emitters of a particle system: other systems that start particles while a particle of
// this one lives (birth), when it collides and when it dies. The module holds only the list of
// entries; collection turns it into the live systems the update drives, and the birth pass runs
// the birth sub-emitters for every living particle.
//
// Stored form, version 2: "enabled", then "subEmitters", an array of "SubEmitterData" (version 2:
// "emitter" PPtr<ParticleSystem>, "type" int, "properties" int; 20 bytes each). Version 1 kept six
// single references ("subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", ...), which a
// safe read turns into entries; "SubEmitterData" of version 1 had no lifetime bit.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/PPtr.h"

class ParticleSystem;
class ParticleSystemParticles;
class SafeBinaryRead;
struct ParticleSystemUpdateData;

// The moment at which a sub-emitter emits. Stored values outside 0..2 are kept as they are.
enum SubEmitterType : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};

struct SubEmitterData
{
    PPtr<ParticleSystem> emitter;
    int32_t type = kSubEmitterBirth;
    int32_t properties = 0;  // SubEmitterInherit bits; others are kept but do nothing

    static constexpr uint64_t kMinStoredSize = 20;
    DECLARE_SERIALIZE(SubEmitterData)
};

class SubModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "SubModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr int kStoredVersion = 2;
    // Gathered entries up to this many are sorted on the stack.
    static constexpr size_t kStackGatherEntries = 249;

    // Off and no entries (the storage is kept).
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The entry count callers size their arrays by. A lone entry whose emitter is none or does
    // not resolve (the placeholder older data leaves) counts as 0.
    int GetSubEmittersCount() const;

    // Writes the live sub-emitter systems, births first, then collisions, then deaths, each run
    // ordered by instance id with duplicates of one system and type merged; `properties` (may be
    // null) gets each one's inheritance bits. `systems` and `properties` must hold
    // GetSubEmittersCount() values. An entry is live when its emitter resolves to a particle
    // system whose game object's own active flag is set; types below 0 count as births, above 2
    // as deaths. An entry naming `owner` is skipped with a warning: a system spawning into its
    // own buffer while walking it would grow without end. Main thread only (may load objects).
    int CollectSubEmitters(const ParticleSystem* owner, ParticleSystem** systems, uint32_t* properties, int& births, int& collisions, int& deaths) const;

    // The list operations of scripts; `index` is a position in the list. The caller has synced
    // the system's jobs before a change.
    // The emitter of entry `index` when it is set and of `type`, else 0.
    InstanceID GetSubEmitter(int type, int index) const;
    // Entry `index` names `system` when it is set and of `type`; otherwise {system, type, 0} is
    // appended.
    void SetSubEmitter(int type, int index, ParticleSystem* system);
    // Appends {system, type, properties}, first dropping a lone placeholder entry.
    SubEmitterData& AddSubEmitter(ParticleSystem* system, int type, int properties);

    // Birth emission for parent particles [begin, end) of `particles`, with the step of each lane
    // of a group of four in `timeSteps`; `data` holds the collected birth sub-emitters.
    static void Update(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t begin, size_t end, const float timeSteps[4]);

    dynamic_array<SubEmitterData> subEmitters{kMemParticles};

private:
    void ConvertOldData(SafeBinaryRead& transfer);
    // Whether the list is exactly one entry that names no live object.
    bool IsLonePlaceholder() const;

    // A self-reference is reported once, not on every update that collects.
    mutable bool m_WarnedSelfReference = false;
};
