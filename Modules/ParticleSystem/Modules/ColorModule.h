#pragma once
// Colour over lifetime: every particle's colour is multiplied by a colour from `gradient` at the
// particle's normalized age (and its own random value in the random states). The colours stored
// in the particle buffer never change: the batch kernel works on the colours the renderer draws,
// and the per-particle form on a colour its caller hands in.
//
// Stored form (no version): "enabled", then "gradient" (MinMaxGradient).
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Math/ColorRGBA32.h"

class ParticleSystemParticles;
struct Particle;

class ColorModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "ColorModule";
    static const char* GetTypeString() { return kSerializedName; }

    // Off, and a white gradient (kGradientModeGradient, both colours white).
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleModule::Transfer(transfer);
        transfer.Transfer(gradient, "gradient");
    }

    // Multiplies every particle's module colour into `colours`, one per particle, allocated and
    // aligned for whole groups of four (the slots past the count are written too). Gradients are
    // read from 8-bit tables and the product rounds to nearest.
    void Process(const ParticleSystemParticles& particles, ColorRGBA32* colours) const;
    // One particle: the module colour from its record, gradients read in floating point, and the
    // product (p·(m + 1)) >> 8, one step apart from the batch kernel's for some pairs.
    void ApplyToParticle(const Particle& particle, ColorRGBA32& colour) const;

    MinMaxGradient gradient;
};

template<class Module>
class ParticleModuleRowsHandler;
// The module's nine animated values: enabled, then minColor and maxColor r, g, b, a.
extern ParticleModuleRowsHandler<ColorModule> g_ColorModulePropertyHandler;
