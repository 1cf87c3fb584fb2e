#pragma once
// Custom data: fills the particles' two custom-data streams (four floats each, handed to shaders
// as extra vertex data). Per stream the module leaves it alone, writes up to four numbers from
// curves over the particle's normalized age, or writes one colour from a gradient as r, g, b, a.
//
// Stored form (no version), for stream 0 and then stream 1: "mode%d" (int), "vectorComponentCount%d"
// (int), "color%d" (MinMaxGradient), "vector%d_0" to "vector%d_3" (MinMaxCurve); "enabled" first.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

class ParticleSystemParticles;

// What a stream receives. Other stored values are kept and write nothing.
enum CustomDataMode : int32_t
{
    kCustomDataModeDisabled = 0,
    kCustomDataModeVector = 1,
    kCustomDataModeColor = 2,
};

class CustomDataModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "CustomDataModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr int kStreams = 2;
    static constexpr int kComponents = 4;

    // Off; both streams disabled with four components, constant-0 curves and a white colour.
    void Reset();
    // Component counts into 1..4; modes are kept as they are.
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Writes the streams the particle system has allocated. A vector stream writes its first
    // vectorComponentCount components (at most four) of the groups of four from `start` (a
    // multiple of 4) while below `end`; a colour stream rewrites every particle of the buffer,
    // whatever the range, all four components. A stream not allocated is skipped.
    void Process(ParticleSystemParticles& particles, size_t start, size_t end) const;

    int32_t mode[kStreams] = {kCustomDataModeDisabled, kCustomDataModeDisabled};
    int32_t vectorComponentCount[kStreams] = {kComponents, kComponents};
    MinMaxCurve vector[kStreams][kComponents];
    MinMaxGradient color[kStreams];

private:
    void ProcessVectorStream(ParticleSystemParticles& particles, int stream, size_t start, size_t end) const;
    void ProcessColorStream(ParticleSystemParticles& particles, int stream) const;
};

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleModule::Transfer(transfer);
    static const char* const kModeNames[kStreams] = {"mode0", "mode1"};
    static const char* const kCountNames[kStreams] = {"vectorComponentCount0", "vectorComponentCount1"};
    static const char* const kColorNames[kStreams] = {"color0", "color1"};
    static const char* const kVectorNames[kStreams][kComponents] = {
        {"vector0_0", "vector0_1", "vector0_2", "vector0_3"}, {"vector1_0", "vector1_1", "vector1_2", "vector1_3"}};
    for (int s = 0; s < kStreams; ++s)
    {
        transfer.Transfer(mode[s], kModeNames[s]);
        transfer.Transfer(vectorComponentCount[s], kCountNames[s]);
        transfer.Transfer(color[s], kColorNames[s]);
        for (int c = 0; c < kComponents; ++c)
            transfer.Transfer(vector[s][c], kVectorNames[s][c]);
    }
}

template<class Module>
class ParticleModuleRowsHandler;
// The module's 33 animated values: enabled, the scalar and minScalar of the eight curves, then
// minColor and maxColor r, g, b, a of both colours.
extern ParticleModuleRowsHandler<CustomDataModule> g_CustomDataModulePropertyHandler;
