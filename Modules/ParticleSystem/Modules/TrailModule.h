#pragma once
// Trails: while on, each selected particle records a ring of its recent positions with the
// module's clock reading at each, and the renderer draws every ring as a ribbon whose width and
// colour come from the curves and gradients here. The rings live in the particle buffer; this
// module owns only the settings, the clock and the pending reset.
//
// Stored form (no version): "enabled", "ratio", "lifetime", "minVertexDistance", "textureMode",
// then six bools "worldSpace" .. "generateLightingData" aligned after them, then
// "colorOverLifetime", "widthOverTrail", "colorOverTrail". The clock and the reset flag are not
// stored.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Math/Matrix4x4f.h"

class ParticleSystemParticles;

// Per-particle random offsets of the recording: the point lifetime curve and the selection by ratio.
inline constexpr uint32_t kTrailLifetimeRandomOffset = 0x34BBAB1Bu;
inline constexpr uint32_t kTrailRatioRandomOffset = 0x8ABFF360u;

// A ring stops doubling at this many points and drops its oldest point instead, so a long-lived
// fast particle cannot grow every ring of the system without bound.
inline constexpr uint64_t kMaxTrailRingPoints = 1024;

// What the recording needs of the system's update: its simulation space and placement.
struct TrailRecordingSpace
{
    bool simulatesInWorld = true;
    Matrix4x4f localToWorld;
};

class TrailModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "TrailModule";
    static const char* GetTypeString() { return kSerializedName; }

    // Off, every particle selected, points living the particle's whole life, 0.2 between points,
    // local space, white colours, unit width; the clock at 0 and no pending reset.
    void Reset();
    // ratio and the lifetime scalar into [0, 1], the point distance and the width scalar to at
    // least 0; minimum scalars and colours are left as they are.
    void CheckConsistency();
    // The script setter: a changed value empties every ring at the next recording.
    void SetWorldSpace(bool value);

    // One step of recording over particles [first, count): expires points older than their
    // lifetime, then appends the position of each selected live particle that moved farther than
    // minVertexDistance from its newest point. A full ring doubles every ring's capacity up to
    // kMaxTrailRingPoints, beyond which it drops its oldest point (logged once per module).
    void Update(const TrailRecordingSpace& space, ParticleSystemParticles& particles, size_t first, float dt);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Every kind sees the value before and after: only a reading kind can change it.
        const bool previousWorldSpace = worldSpace;
        ParticleModule::Transfer(transfer);
        TRANSFER(ratio);
        TRANSFER(lifetime);
        TRANSFER(minVertexDistance);
        TRANSFER(textureMode);
        TRANSFER(worldSpace);
        TRANSFER(dieWithParticles);
        TRANSFER(sizeAffectsWidth);
        TRANSFER(sizeAffectsLifetime);
        TRANSFER(inheritParticleColor);
        TRANSFER(generateLightingData);
        transfer.Align();
        TRANSFER(colorOverLifetime);
        TRANSFER(widthOverTrail);
        TRANSFER(colorOverTrail);
        if (worldSpace != previousWorldSpace)
            trailsNeedReset = true;
    }

    float ratio = 1.0f;
    MinMaxCurve lifetime;
    float minVertexDistance = 0.2f;
    int32_t textureMode = 0;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    bool generateLightingData = false;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

    // Runtime only.
    bool trailsNeedReset = false;
    // The module's clock in seconds; point times are its readings. Only Reset sets it back.
    float trailTime = 0.0f;

private:
    bool m_RingCapLogged = false;
};

template<class Module>
class ParticleModuleRowsHandler;
// The module's 27 animated values.
extern ParticleModuleRowsHandler<TrailModule> g_TrailModulePropertyHandler;
