#pragma once
// Moves particles through a smooth, animated noise field: at each particle's position three
// gradient-noise potentials are sampled and the curl of their derivatives (a field without sources
// or sinks), scaled by a strength, is added to its animated velocity; optionally it also turns the
// particle, scales its size and records the noise for the renderer. The field scrolls over time.
//
// Stored form (no version): "enabled", "strength", "strengthY", "strengthZ", "separateAxes",
// "frequency", "damping", "octaves", "octaveMultiplier", "octaveScale", "quality", "scrollSpeed",
// "remap", "remapY", "remapZ", "remapEnabled", "positionAmount", "rotationAmount", "sizeAmount";
// aligned after each run of bools.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

class ParticleSystemMainSettings;
class ParticleSystemParticles;

// One job of a noise update: [first, end) and whether it was scheduled or ran on the caller.
// Tests watch the split through it; null in the player.
using NoiseJobObserver = void (*)(size_t first, size_t end, bool scheduled);
void SetNoiseJobObserver(NoiseJobObserver observer);

class NoiseModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "NoiseModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr int kMaxOctaves = 4;
    static constexpr int kMaxQuality = 2;
    // Particles per job: a range that fits one job runs on the calling thread.
    static constexpr size_t kParticlesPerJob = 500;

    void Reset();
    // Ranges of the stored values, in the stored order (curves' scalars within ±100000).
    void CheckConsistency();
    void ResetScroll() { scrollOffset = 0.0f; }

    // One step over [first, end) (first a multiple of 4, the range not empty): `delta` holds each
    // lane's step time, `time` the system's playback time. `advanceScroll` on the main step only.
    // Ranges above one job's worth run as jobs that the calling thread waits for and helps run.
    void Update(const ParticleSystemMainSettings& settings, ParticleSystemParticles& particles, size_t first, size_t end, __m128 delta, float time,
        bool advanceScroll);
    // Scales sizes by the recorded noise: size = max(0, amount · 0.5 · noise + 1) × source, the
    // source being `size` when this pass already wrote it, else the start size.
    void ApplySize(ParticleSystemParticles& particles, bool sizeWritten, size_t first, size_t end) const;
    // Whether the update needs the per-particle noise record (the size effect reads it).
    bool NeedsCurrentNoise() const { return sizeAmount.GetScalar() > 0.0f; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        TRANSFER(strength);
        TRANSFER(strengthY);
        TRANSFER(strengthZ);
        TRANSFER(separateAxes);
        transfer.Align();
        TRANSFER(frequency);
        TRANSFER(damping);
        transfer.Align();
        TRANSFER(octaves);
        TRANSFER(octaveMultiplier);
        TRANSFER(octaveScale);
        TRANSFER(quality);
        TRANSFER(scrollSpeed);
        TRANSFER(remap);
        TRANSFER(remapY);
        TRANSFER(remapZ);
        TRANSFER(remapEnabled);
        transfer.Align();
        TRANSFER(positionAmount);
        TRANSFER(rotationAmount);
        TRANSFER(sizeAmount);
    }

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    float frequency = 0.5f;
    bool separateAxes = false;
    bool damping = true;
    int32_t octaves = 1;
    float octaveMultiplier = 0.5f;
    float octaveScale = 2.0f;
    int32_t quality = 2;
    MinMaxCurve scrollSpeed;
    float scrollOffset = 0.0f;  // runtime, not stored
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled = false;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;

private:
    // A quality outside 0..2 (set by a script, past the load's check) is reported once per system.
    bool m_BadQualityReported = false;
};

extern ParticleModuleRowsHandler<NoiseModule> g_NoiseModulePropertyHandler;
