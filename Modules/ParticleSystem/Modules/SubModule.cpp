/*
 * Keeps the list of sub-emitter entries, turns it into an ordered array of live systems, and makes
 * birth sub-emitters spawn along living parent particles. Collection resolves each entry, sorts by
 * kind and instance id and drops repeats. The birth pass then takes its systems by index from the
 * update data, which works because births are sorted to the front. Reading stored data also
 * converts the older layout and re-arms the self-reference warning.
 */
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// An entry resolved once, with its sort keys beside it, so that sorting and merging need not
// resolve the reference again.
struct GatheredSubEmitter
{
    int32_t type;
    InstanceID id;
    int32_t properties;
    ParticleSystem* system;
};

// Types outside 0..2 are stored as they are but counted with the nearest kind, so that the
// counts always add up to the systems written.
int32_t NormalisedType(int32_t type)
{
    // A stored -3 counts as 0 (birth) and a stored 7 as 2 (death).
    return type < kSubEmitterBirth ? kSubEmitterBirth : (type > kSubEmitterDeath ? kSubEmitterDeath : type);
}

// Returns null for an entry that must not emit: one that is unset, does not resolve, has no game
// object, or whose object is switched off.
ParticleSystem* LiveSystem(const SubEmitterData& entry)
{
    if (entry.emitter.IsNull())
        return nullptr;
    ParticleSystem* system = entry.emitter.Get();
    if (system == nullptr)
        return nullptr;
    const GameObject* go = system->GetGameObjectPtr();
    // Only the game object's own flag counts: a system under an inactive parent still emits.
    return go != nullptr && go->IsSelfActive() ? system : nullptr;
}

// Reads one single reference of the old layout and appends it as an entry with no inheritance
// bits. Unset references add nothing, so the converted list has no gaps.
void AppendConverted(dynamic_array<SubEmitterData>& list, SafeBinaryRead& transfer, const char* name, int32_t type)
{
    PPtr<ParticleSystem> reference;
    transfer.Transfer(reference, name);
    if (reference.IsNull())
        return;
    SubEmitterData entry;
    entry.emitter = reference;
    entry.type = type;
    list.push_back(entry);
}
} // namespace

template<class TransferFunction>
void SubEmitterData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(emitter);
    TRANSFER(type);
    TRANSFER(properties);
    // Only bit 3 is cleared and the rest survive: a stored 13 becomes 5.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The lifetime bit came with version 2; older data may hold anything there.
        if (transfer.IsVersionSmallerOrEqual(1))
            properties &= ~int32_t(8);
    }
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredVersion);
    ParticleModule::Transfer(transfer);
    transfer.Transfer(subEmitters, "subEmitters");
    transfer.Align();
    // The list has just been replaced, so a self-reference in the new one deserves its own
    // warning.
    if constexpr (TransferFunction::kIsReading)
        m_WarnedSelfReference = false;
    // Has to follow the transfer of "subEmitters", because the conversion empties that list and
    // refills it from the old names.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        ConvertOldData(transfer);
}

// Instantiated here for every transfer kind: the references need the particle system class.
#define INSTANTIATE_SUB_TRANSFER(Kind, ...) \
    template void SubEmitterData::Transfer(Kind&); \
    template void SubModule::Transfer(Kind&);
TOVAN_FOR_EACH_TRANSFER_KIND(INSTANTIATE_SUB_TRANSFER)
#undef INSTANTIATE_SUB_TRANSFER

void SubModule::Reset()
{
    m_Enabled = false;
    subEmitters.resize_uninitialized(0);
    m_WarnedSelfReference = false;
}

void SubModule::ConvertOldData(SafeBinaryRead& transfer)
{
    // Data of the current version leaves here with the list it has just read untouched.
    if (!transfer.IsVersionSmallerOrEqual(1))
        return;
    // Version 1 named at most two systems of each kind in single references.
    subEmitters.resize_uninitialized(0);
    AppendConverted(subEmitters, transfer, "subEmitterBirth", kSubEmitterBirth);
    AppendConverted(subEmitters, transfer, "subEmitterBirth1", kSubEmitterBirth);
    AppendConverted(subEmitters, transfer, "subEmitterCollision", kSubEmitterCollision);
    AppendConverted(subEmitters, transfer, "subEmitterCollision1", kSubEmitterCollision);
    AppendConverted(subEmitters, transfer, "subEmitterDeath", kSubEmitterDeath);
    AppendConverted(subEmitters, transfer, "subEmitterDeath1", kSubEmitterDeath);
    // Leaves one unset entry as a placeholder. GetSubEmittersCount reports it as 0 and
    // AddSubEmitter drops it before appending.
    if (subEmitters.empty())
        subEmitters.push_back(SubEmitterData());
}

bool SubModule::IsLonePlaceholder() const
{
    // Only a list of exactly one entry qualifies; two entries that both fail to resolve still
    // count as 2.
    return subEmitters.size() == 1 && (subEmitters[0].emitter.IsNull() || subEmitters[0].emitter.Get() == nullptr);
}

int SubModule::GetSubEmittersCount() const
{
    // An upper bound for what CollectSubEmitters writes, since that call may skip or merge entries
    // but never adds any. The placeholder can be left out because LiveSystem rejects it as well.
    return IsLonePlaceholder() ? 0 : int(subEmitters.size());
}

int SubModule::CollectSubEmitters(const ParticleSystem* owner, ParticleSystem** systems, uint32_t* properties, int& births, int& collisions,
    int& deaths) const
{
    // Cleared before the enabled test, so that callers read zeros rather than stale counts when
    // the module is off.
    births = collisions = deaths = 0;
    if (!m_Enabled)
        return 0;

    GatheredSubEmitter onStack[kStackGatherEntries];
    // Declared outside the branch because `gathered` may point into it until the function returns.
    // 249 entries still fit on the stack; the 250th moves the whole list here.
    dynamic_array<GatheredSubEmitter> onHeap(kMemTempAlloc);
    GatheredSubEmitter* gathered = onStack;
    if (subEmitters.size() > kStackGatherEntries)
    {
        onHeap.resize_uninitialized(subEmitters.size());
        gathered = onHeap.data();
    }
    size_t n = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* system = LiveSystem(entry);
        if (system == nullptr)
            continue;
        // A match also proves `owner` is not null, since `system` was tested above, so the warning
        // can use it.
        if (system == owner)
        {
            if (!m_WarnedSelfReference)
                WarningStringObject("A Particle System cannot be its own sub-emitter; that entry is ignored.", owner->GetInstanceID());
            m_WarnedSelfReference = true;
            continue;
        }
        // The kind is normalised before sorting, so entries of types -1 and 0 that name the same
        // system merge into one birth. The entry in the list keeps its stored type.
        gathered[n++] = GatheredSubEmitter{NormalisedType(entry.type), entry.emitter.GetInstanceID(), entry.properties, system};
    }
    // Type is the first key, which puts births in front, where the birth pass expects them. The id
    // as second key makes repeats neighbours, so comparing each element with the one before it
    // finds them all.
    std::sort(gathered, gathered + n, [](const GatheredSubEmitter& a, const GatheredSubEmitter& b) {
        return a.type != b.type ? a.type < b.type : a.id < b.id;
    });

    int written = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // Gathered as birth 7, birth 7, death 7, the loop writes two systems with one birth and
        // one death: the same system under another kind is not a repeat.
        const GatheredSubEmitter& g = gathered[i];
        // The same system twice under one type emits once, with the first one's properties.
        if (i > 0 && g.type == gathered[i - 1].type && g.id == gathered[i - 1].id)
            continue;
        // Shares its index with `systems`, so `written` may only advance after both are stored.
        if (properties != nullptr)
            properties[written] = uint32_t(g.properties);
        systems[written++] = g.system;
        if (g.type == kSubEmitterBirth)
            ++births;
        else if (g.type == kSubEmitterCollision)
            ++collisions;
        else
            ++deaths;
    }
    return written;
}

InstanceID SubModule::GetSubEmitter(int type, int index) const
{
    if (index < 0 || size_t(index) >= subEmitters.size())
        return kInstanceIDNone;
    const SubEmitterData& entry = subEmitters[size_t(index)];
    // Compares the stored type, not the normalised one: an entry stored as 5 is found by asking
    // for 5, not for 2.
    return !entry.emitter.IsNull() && entry.type == type ? entry.emitter.GetInstanceID() : kInstanceIDNone;
}

void SubModule::SetSubEmitter(int type, int index, ParticleSystem* system)
{
    // The edit may introduce a new self-reference, so the warning is armed again.
    m_WarnedSelfReference = false;
    if (index >= 0 && size_t(index) < subEmitters.size())
    {
        SubEmitterData& entry = subEmitters[size_t(index)];
        if (!entry.emitter.IsNull() && entry.type == type)
        {
            // Only the reference changes; the entry keeps its type and inheritance bits.
            entry.emitter = PPtr<ParticleSystem>(system);
            return;
        }
    }
    // A new entry goes to the end whatever `index` was: index 5 on a list of two ends up at
    // position 2.
    SubEmitterData entry;
    entry.emitter = PPtr<ParticleSystem>(system);
    entry.type = type;
    subEmitters.push_back(entry);
}

SubEmitterData& SubModule::AddSubEmitter(ParticleSystem* system, int type, int properties)
{
    m_WarnedSelfReference = false;
    // Left in place, the placeholder would no longer be alone and would count as a real entry.
    if (IsLonePlaceholder())
        subEmitters.resize_uninitialized(0);
    SubEmitterData entry;
    entry.emitter = PPtr<ParticleSystem>(system);
    entry.type = type;
    entry.properties = properties;
    subEmitters.push_back(entry);
    // The reference points into the list's own storage, so use it before the list changes again.
    return subEmitters.back();
}

// Walks each birth sub-emitter over the parents in aligned groups of four, masks out the lanes
// that take no part, then gathers spawns for the whole group or parent by parent.
void SubModule::Update(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t begin, size_t end, const float timeSteps[4])
{
    if (begin >= end || data.birthSubEmitterCount <= 0)
        return;
    const float* ages = particles.Channel(kParticleAge);
    const float* inverseLifetimes = particles.Channel(kParticleInverseStartLifetime);
    const uint32_t* seeds = particles.RandomSeeds();
    // Added to each parent's seed below, which gives every parent its own random state without
    // storing one.
    const uint32_t seedOffset = data.state->emission.random.x;
    for (int k = 0; k < data.birthSubEmitterCount; ++k)
    {
        ParticleSystem& sub = *data.subEmitters[k];
        const ParticleSystemMainSettings& settings = sub.GetMainSettings();
        // A looping sub-emitter reads its emission curves at the start of its cycle throughout.
        const float duration = settings.looping ? FLT_MAX : settings.lengthInSec;
        const EmissionModule& emission = sub.GetModules()->m_EmissionModule;
        // Needed only for sub-emitters without a carried channel, whose fraction is rebuilt
        // further down.
        const float rate = emission.m_RateOverTime.GetScalar() + emission.m_RateOverDistance.GetScalar();
        // One channel per sub-emitter holds each parent's unspent fraction of a particle between
        // updates. It is null once `k` runs past the available channels.
        float* carried = k < particles.GetEmissionAccumulatorCount() ? particles.Channel(ParticleChannel(kParticleEmissionAccumulator0 + k)) : nullptr;
        // The parents' requests reach the sub-emitter a batch at a time: its set-up, room and
        // catch-up cost once per batch instead of once per parent.
        SubEmitterSpawnBatch batch;
        batch.target = &sub;
        // Without bursts or a rate over distance, four parents count their births together.
        const bool fourAtOnce = carried != nullptr && emission.GetBurstsInUse() == 0 && emission.m_RateOverDistance.GetScalar() == 0.0f;

        const __m128i laneIndex = _mm_setr_epi32(0, 1, 2, 3);
        // Starts at the multiple of four at or below `begin`, which the aligned loads require and
        // which keeps each lane matched to its entry in `timeSteps`.
        for (size_t group = begin & ~size_t(3); group < end; group += 4)
        {
            // Lanes outside [begin, end) hold whatever was left there: they take no part.
            const __m128i index = _mm_add_epi32(_mm_set1_epi32(int32_t(group - (begin & ~size_t(3)))), laneIndex);
            // Both bounds count from the rounded-down start. For begin 6 and end 9 they are 2 and
            // 5: the group at 4 keeps lanes 2 and 3, the group at 8 only lane 0.
            const __m128i first = _mm_set1_epi32(int32_t(begin & 3)), past = _mm_set1_epi32(int32_t(end - (begin & ~size_t(3))));
            const __m128 inRange = _mm_castsi128_ps(_mm_andnot_si128(_mm_cmplt_epi32(index, first), _mm_cmplt_epi32(index, past)));
            // The age channel holds percent of lifetime. An age of 25 with an inverse lifetime of
            // 0.5 gives n = 0.25, and dividing gives an age of 0.5 in lifetime units.
            const __m128 n = _mm_mul_ps(_mm_load_ps(ages + group), _mm_set1_ps(0.01f));
            const __m128 a = _mm_div_ps(n, _mm_load_ps(inverseLifetimes + group));
            // Parents at or past their full lifetime drop out, and so does a NaN age, which fails
            // both comparisons.
            const __m128 alive = _mm_and_ps(_mm_cmpge_ps(n, _mm_setzero_ps()), _mm_cmplt_ps(n, _mm_set1_ps(1.0f)));
            const int lanes = _mm_movemask_ps(_mm_and_ps(inRange, alive));
            if (lanes == 0)
                continue;
            // When this returns false, the same group goes through the per-parent loop below.
            if (fourAtOnce && GatherBirthSpawns4(batch, data, particles, k, group, lanes, a, _mm_loadu_ps(timeSteps), duration, carried))
                continue;
            alignas(16) float normalisedAge[4], age[4];
            _mm_store_ps(normalisedAge, n);
            _mm_store_ps(age, a);
            for (int lane = 0; lanes != 0 && lane < 4; ++lane)
            {
                if ((lanes & (1 << lane)) == 0)
                    continue;
                const size_t i = group + size_t(lane);
                EmissionState state;
                state.interval = 0.0f;
                if (carried != nullptr)
                    state.accumulator = carried[i];
                else
                {
                    // Past the two carried fractions, the fraction is rebuilt from the age.
                    const float total = rate * age[lane];
                    // A rate of 5 at age 1.5 makes 7.5 births so far, so the fraction is 0.5.
                    state.accumulator = total - std::floor(total);
                }
                InitState(state.random, seeds[i] + seedOffset);
                GatherSubEmitterSpawns(batch, state, data, particles, kSubEmitterBirth, k, age[lane], normalisedAge[lane], timeSteps[lane], duration, i);
                // Stores the fraction left after this step, from which the parent's next update
                // continues.
                if (carried != nullptr)
                    carried[i] = state.accumulator;
            }
        }
        // The requests gathered for this sub-emitter go out before the next `k` starts a batch
        // with another target.
        batch.Flush();
    }
}
