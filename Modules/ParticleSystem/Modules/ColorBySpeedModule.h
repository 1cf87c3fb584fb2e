#pragma once
// Colour by speed: every particle's colour is multiplied by a colour from `gradient` at a time
// that its speed gives through `range` (range.x maps to 0, range.y to 1, clamped). Like the
// colour-over-lifetime module it never changes the stored colours, and it multiplies on top of
// that module's colour.
//
// Stored form (no version): "enabled", "gradient" (MinMaxGradient), "range" (Vector2f).
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"

class ParticleSystemParticles;
struct Particle;

// How speeds become gradient times: t = speed·scale + offset, clamped to [0, 1]. Ends too close
// for a finite scale (equal, or NaN, which only scripts and animation can write) map by a step
// instead: 0 below the lower end, 1 at or above it.
struct SpeedToTime
{
    float scale;
    float offset;
    float lower;
    bool step;

    explicit SpeedToTime(const Vector2f& range);
    __m128 Map4(__m128 speed) const;
    float Map(float speed) const;
};

class ColorBySpeedModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "ColorBySpeedModule";
    static const char* GetTypeString() { return kSerializedName; }
    // The least width of the speed range that loading leaves.
    static constexpr float kMinRangeWidth = 0.001f;

    // Off, range (0, 1), a white gradient.
    void Reset();
    // range.x = min(range.x, range.y - 0.001); range.y is kept.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
        // The flag every math record's node carries in stored type trees.
        const uint32_t kVectorNodeFlag = 0x200000;
        transfer.Transfer(range, "range", kVectorNodeFlag);
    }

    // As ColorModule::Process, with the time from each particle's speed (velocity plus animated
    // velocity).
    void Process(const ParticleSystemParticles& particles, ColorRGBA32* colours) const;
    // As ColorModule::ApplyToParticle, with the time from the record's speed.
    void ApplyToParticle(const Particle& particle, ColorRGBA32& colour) const;

    MinMaxGradient gradient;
    Vector2f range = Vector2f(0.0f, 1.0f);
};

template<class Module>
class ParticleModuleRowsHandler;
// The module's eleven animated values: enabled, minColor and maxColor r, g, b, a, range x and y.
extern ParticleModuleRowsHandler<ColorBySpeedModule> g_ColorBySpeedModulePropertyHandler;
