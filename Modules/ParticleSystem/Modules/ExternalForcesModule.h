#pragma once
// Lets the scene's wind zones push particles. Once per frame, before the update, the module takes
// a snapshot of every zone (place, direction, kind, radius and its strength at the frame's game
// time, pulse included); each step then adds every zone's force to the particles' velocity: a
// directional zone pushes all particles alike, a spherical one pulls towards its centre within its
// radius, strongest near the centre. `multiplier` scales all zones.
//
// Stored form (no version): "enabled", "multiplier" (float).
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Math/Vector3f.h"

class ParticleSystemMainSettings;
class ParticleSystemParticles;
struct ParticleSystemState;
struct WindZoneSample;

// One zone as the update reads it: 36 bytes.
struct WindZoneSnapshot
{
    Vector3f position;   // the translation of the zone's local-to-world matrix
    Vector3f direction;  // its z column, scale included, not normalised
    int32_t mode;
    float radius;
    float magnitude;  // the zone's strength at the snapshot's time
};
static_assert(sizeof(WindZoneSnapshot) == 36, "a wind zone snapshot is nine 4-byte fields");

// The frame's snapshot: built on the main thread before the update, read by every step of it,
// released after it.
struct WindZoneSnapshots
{
    WindZoneSnapshot* zones = nullptr;
    uint32_t count = 0;
    float windTime = 0.0f;
};

// A zone's strength at `windTime`: its main strength times the pulse of three cosines.
float WindZoneMagnitude(const WindZoneSample& zone, float windTime);

class ExternalForcesModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "ExternalForcesModule";
    static const char* GetTypeString() { return kSerializedName; }

    void Reset();

    // The snapshot of every zone of the wind zone list at the game time (the time manager's time
    // plus its offset), in job memory. Main thread.
    static void GatherWindZones(WindZoneSnapshots& snapshots);
    // The same at a given wind time.
    static void GatherWindZonesAt(WindZoneSnapshots& snapshots, float windTime);
    static void ReleaseWindZones(WindZoneSnapshots& snapshots);

    // Adds every zone's force for the lanes' step times `dt` to `velocity` of [begin, end). A
    // spherical zone that does not reach the system's bounds (the state's) is skipped; zones of
    // any mode but directional and spherical are ignored.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, const WindZoneSnapshots& snapshots,
        ParticleSystemParticles& particles, size_t begin, size_t end, __m128 dt) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(multiplier);
    }

    float multiplier = 1.0f;
};

extern ParticleModuleRowsHandler<ExternalForcesModule> g_ExternalForcesModulePropertyHandler;
