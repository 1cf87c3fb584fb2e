#pragma once
// The live particles of one system as a structure of arrays: one array of 4-byte values per
// vector component, so that updates, modules and geometry step four particles with one 128-bit
// operation. Channels beyond the always-present ones exist only while something needs them and
// are switched on by the Enable calls. Removal moves the last particle in, so order is not kept.
//
// Every capacity is a multiple of kParticleCapacityGranularity: the four-wide loops read and
// write up to the count rounded up to 4, and that padding must always lie inside the storage.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

enum ParticleChannel : int
{
    kParticlePositionX, kParticlePositionY, kParticlePositionZ,
    kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ,
    kParticleAnimatedVelocityX, kParticleAnimatedVelocityY, kParticleAnimatedVelocityZ,
    kParticleInitialVelocityX, kParticleInitialVelocityY, kParticleInitialVelocityZ,
    kParticleAxisOfRotationX, kParticleAxisOfRotationY, kParticleAxisOfRotationZ,
    kParticleRotationX, kParticleRotationY, kParticleRotationZ,
    kParticleAngularVelocityX, kParticleAngularVelocityY, kParticleAngularVelocityZ,
    kParticleStartSizeX, kParticleStartSizeY, kParticleStartSizeZ,
    kParticleSizeX, kParticleSizeY, kParticleSizeZ,
    kParticleAge,  // percent of the lifetime: 0 at birth, above 100 once expired
    kParticleInverseStartLifetime,
    kParticleNoiseSumX, kParticleNoiseSumY, kParticleNoiseSumZ,
    kParticleNoiseImpulseX, kParticleNoiseImpulseY, kParticleNoiseImpulseZ,
    kParticleEmissionAccumulator0, kParticleEmissionAccumulator1,
    kParticleCustomData0X, kParticleCustomData0Y, kParticleCustomData0Z, kParticleCustomData0W,
    kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W,
    kParticleChannelCount
};

constexpr size_t kParticleCapacityGranularity = 32;
constexpr int kMaxParticleEmissionAccumulators = 2;
constexpr int kParticleCustomDataStreams = 2;
constexpr int kParticleTriggerLists = 4;

inline size_t RoundUpParticleCount(size_t count, size_t multiple)
{
    return (count + multiple - 1) / multiple * multiple;
}

// The script-side view of one particle.
struct Particle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f initialVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f angularVelocity;
    Vector3f startSize;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emissionAccumulators[kMaxParticleEmissionAccumulators];
};
static_assert(sizeof(Particle) == 120, "scripts exchange particles as 30 four-byte fields");

// One point of a particle's trail: where it was and the trail module's running time then.
struct ParticleTrailRecord
{
    float x, y, z, time;
};

class ParticleSystemParticles
{
public:
    ParticleSystemParticles();
    ParticleSystemParticles(const ParticleSystemParticles&) = delete;
    ParticleSystemParticles& operator=(const ParticleSystemParticles&) = delete;

    size_t GetCount() const { return m_Channels[kParticlePositionX].size(); }
    size_t GetCapacity() const { return m_Channels[kParticlePositionX].capacity(); }
    bool HasChannel(ParticleChannel channel) const;

    float* Channel(ParticleChannel channel) { return m_Channels[channel].data(); }
    const float* Channel(ParticleChannel channel) const { return m_Channels[channel].data(); }
    ColorRGBA32* Colors() { return m_Colors.data(); }
    const ColorRGBA32* Colors() const { return m_Colors.data(); }
    uint32_t* RandomSeeds() { return m_RandomSeeds.data(); }
    const uint32_t* RandomSeeds() const { return m_RandomSeeds.data(); }

    // Switching channels on; each fills its new arrays and may be called again to refill.
    void EnableAxisOfRotation();
    void EnableAngularVelocity();
    void EnableSize();
    void EnableRotation3D();
    void EnableSize3D();
    void EnableInitialVelocity();
    void EnableNoiseSum();
    void EnableNoiseImpulse();
    void EnableLightBits();
    void EnableTrails();
    void EnableCustomData(int stream);
    void SetCollisionEventsEnabled(bool on);
    void SetTriggerBitsEnabled(bool on);
    void SetEmissionAccumulatorCount(int count);
    // Switched off again by the update when nothing needs per-axis values or trails; the arrays
    // stay allocated.
    void DisableRotation3D();
    void DisableSize3D();
    void DisableTrails() { m_Trails = false; }

    bool UsesAxisOfRotation() const { return m_AxisOfRotation; }
    bool UsesAngularVelocity() const { return m_AngularVelocity; }
    bool UsesSize() const { return m_Size; }
    bool UsesRotation3D() const { return m_Rotation3D; }
    bool UsesSize3D() const { return m_Size3D; }
    bool UsesInitialVelocity() const { return m_InitialVelocity; }
    bool UsesNoiseSum() const { return m_NoiseSum; }
    bool UsesNoiseImpulse() const { return m_NoiseImpulse; }
    bool UsesLightBits() const { return m_LightBits; }
    bool UsesTrails() const { return m_Trails; }
    bool UsesCustomData(int stream) const { return m_CustomData[stream]; }
    bool UsesCollisionEvents() const { return m_CollisionEvents; }
    bool UsesTriggerBits() const { return m_TriggerBits; }
    int GetEmissionAccumulatorCount() const { return m_AccumulatorCount; }

    // Grows every present array to at least `capacity` (rounded up to the granularity).
    void Reserve(size_t capacity);
    // The same, but a failed allocation returns false and leaves the capacity as it was.
    [[nodiscard]] bool TryReserve(size_t capacity);
    // Sets the count; new elements are left for the caller to write, except custom data (0)
    // and trail rows (empty).
    void Resize(size_t count);
    void CopyElement(size_t destination, size_t source);
    // New particles were written from `written` (rounded up from `first` to a multiple of 4);
    // moves the last of them down into the gap and sets the count to first + count.
    void CloseEmissionGap(size_t written, size_t first, size_t count);

    void SetFromParticleRecords(const Particle* records, size_t count, size_t firstIndex);
    void CopyParticle(Particle* records, size_t count, size_t firstIndex) const;
    // Both copy min(count, particle count) values and return how many; nothing without the stream.
    size_t SetCustomData(const Vector4f* values, int stream, size_t count);
    size_t GetCustomData(Vector4f* values, int stream, size_t count) const;

    bool GetLightBit(size_t index) const;
    void SetLightBit(size_t index, bool value);
    size_t GetLightBitCount() const { return m_LightBitCount; }
    bool GetTriggerBit(size_t index) const;
    void SetTriggerBit(size_t index, bool value);
    size_t GetTriggerBitCount() const { return m_TriggerBitCount; }
    void ClearTriggerBits();
    dynamic_array<uint32_t>& TriggerList(int list) { return m_TriggerLists[list]; }
    // The collision events of the last step, sorted by receiver; recorded only while switched on.
    ParticleCollisionEventList& CollisionEvents() { return m_CollisionEventRecords; }
    const ParticleCollisionEventList& CollisionEvents() const { return m_CollisionEventRecords; }

    // Trails: one row of ring-length records per particle; head is the newest record's index.
    size_t GetTrailRingLength() const { return m_TrailRingLength; }
    size_t GetTrailRows() const { return m_TrailRows; }
    ParticleTrailRecord* TrailRow(size_t particle) { return m_TrailRecords.data() + particle * m_TrailRingLength; }
    const ParticleTrailRecord* TrailRow(size_t particle) const { return m_TrailRecords.data() + particle * m_TrailRingLength; }
    uint64_t* TrailHeads() { return m_TrailHead.data(); }
    uint64_t* TrailStarts() { return m_TrailStart.data(); }
    const uint64_t* TrailHeads() const { return m_TrailHead.data(); }
    const uint64_t* TrailStarts() const { return m_TrailStart.data(); }
    uint64_t* TrailCounts() { return m_TrailCount.data(); }
    const uint64_t* TrailCounts() const { return m_TrailCount.data(); }
    // Lays the ring storage out for `rows` rows of `ringLength` records, each row's records
    // oldest first from index 0; used when the capacity grows and when a row needs more room.
    void LayOutTrails(size_t rows, size_t ringLength);

    // The particle system and its render-geometry jobs share the buffer (and the module set).
    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Returns the count before the decrement: 1 means the caller was the last holder.
    int32_t RemoveReference() { return m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel); }
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

private:
    // The channels in use, listed again after every switch, so that per-particle moves skip the
    // per-channel switch tests.
    void RefreshActiveChannels();
    void SwitchOn(ParticleChannel first, int components, float value);
    void SwitchOnCopy(ParticleChannel destination, ParticleChannel source);
    void GrowTrailRows(size_t rows, size_t ringLength);
    void EnsureTrailRows(size_t rows);
    void GrowBitSets(size_t bitCount);

    dynamic_array<float> m_Channels[kParticleChannelCount];
    dynamic_array<ColorRGBA32> m_Colors;
    dynamic_array<uint32_t> m_RandomSeeds;
    dynamic_array<uint32_t, 4> m_LightBitWords;
    size_t m_LightBitCount = 0;
    dynamic_array<uint32_t> m_TriggerLists[kParticleTriggerLists];
    ParticleCollisionEventList m_CollisionEventRecords{kMemParticles};
    dynamic_array<uint32_t, 4> m_TriggerBitWords;
    size_t m_TriggerBitCount = 0;
    dynamic_array<ParticleTrailRecord, 4> m_TrailRecords;
    dynamic_array<uint64_t, 8> m_TrailHead;
    dynamic_array<uint64_t, 8> m_TrailStart;
    dynamic_array<uint64_t, 8> m_TrailCount;
    size_t m_TrailRows = 0;
    size_t m_TrailRingLength = 0;

    bool m_AxisOfRotation = false;
    bool m_AngularVelocity = false;
    bool m_Size = false;
    bool m_Rotation3D = false;
    bool m_Size3D = false;
    bool m_InitialVelocity = false;
    bool m_NoiseSum = false;
    bool m_NoiseImpulse = false;
    bool m_LightBits = false;
    bool m_Trails = false;
    bool m_CustomData[kParticleCustomDataStreams] = {false, false};
    bool m_CollisionEvents = false;
    bool m_TriggerBits = false;
    int32_t m_AccumulatorCount = 0;
    uint8_t m_ActiveChannels[kParticleChannelCount];
    // Their storage, valid until a channel's array grows (Reserve, or a channel switched on).
    float* m_ActiveChannelData[kParticleChannelCount];
    int m_ActiveChannelCount = 0;
    std::atomic<int32_t> m_ReferenceCount{1};
};

// What happens to a particle that has expired: normally its death sub-emitters are emitted and
// it is removed by KillParticle. The handler must lower `count` by one.
struct ParticleDeathContext
{
    void (*onDeath)(void* user, ParticleSystemParticles& particles, size_t index, uint64_t& count) = nullptr;
    void* user = nullptr;
};

// Moves the last of `count` particles into `index` and lowers the count; the buffer's own
// count is set by the caller once a whole sweep is done.
void KillParticle(ParticleSystemParticles& particles, size_t index, uint64_t& count);

// Removes every particle from `firstIndex` (a multiple of 4) on whose age is above 100, through
// the context's death handler, then resizes the buffer to the remaining count.
void RemoveExpiredParticles(uint64_t& count, const ParticleDeathContext& context, ParticleSystemParticles& particles, size_t firstIndex);
// The same; with keepTrails an expired particle stays while its trail still has records, and
// every removal lowers `counter` (when given and above 0).
void RemoveExpiredParticlesKeepingTrails(uint64_t& count, bool keepTrails, const ParticleDeathContext& context,
    ParticleSystemParticles& particles, size_t firstIndex, uint64_t* counter);
