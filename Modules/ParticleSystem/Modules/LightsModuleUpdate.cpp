// The per-update placement of the light instances: one per lit particle, at the particle, with
// its colour, range and intensity of this step.
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/LightsModule.h"
#include "Modules/ParticleSystem/Modules/ParticleCurrentColor.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"

namespace
{
struct InstancePlacement
{
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
};

// Builds both matrices from the particle's position and, for lights that have a direction, its
// movement. The channels are in simulation space, so position and direction both go through
// simulationToWorld.
void PlaceInstance(const ParticleSystemParticles& particles, size_t i, const Matrix4x4f& simulationToWorld, bool pointLight,
    InstancePlacement& out)
{
    const Vector3f local(particles.Channel(kParticlePositionX)[i], particles.Channel(kParticlePositionY)[i],
        particles.Channel(kParticlePositionZ)[i]);
    const Vector3f position = simulationToWorld.MultiplyPoint3(local);
    Quaternionf rotation = Quaternionf::Identity();
    if (!pointLight)
    {
        Vector3f direction(particles.Channel(kParticleVelocityX)[i] + particles.Channel(kParticleAnimatedVelocityX)[i],
            particles.Channel(kParticleVelocityY)[i] + particles.Channel(kParticleAnimatedVelocityY)[i],
            particles.Channel(kParticleVelocityZ)[i] + particles.Channel(kParticleAnimatedVelocityZ)[i]);
        const float length = Magnitude(direction);
        // A particle nearly at rest has no usable direction, and dividing by its length would blow
        // up; it faces along the simulation's x axis instead.
        direction = length > 1e-5f ? direction / length : Vector3f(1.0f, 0.0f, 0.0f);
        const Vector3f forward = simulationToWorld.MultiplyVector3(direction);
        // Straight up or down has no rotation about the y axis: the x axis serves as up then.
        if (!LookRotationToQuaternion(forward, Vector3f(0.0f, 1.0f, 0.0f), rotation) &&
            !LookRotationToQuaternion(forward, Vector3f(1.0f, 0.0f, 0.0f), rotation))
            rotation = Quaternionf::Identity();
    }
    // Only translation and rotation go in, so a scale in simulationToWorld does not reach the
    // light's matrix; Update puts the emitter's scale into the range instead.
    out.localToWorld.SetTR(position, rotation);
    if (!out.localToWorld.InvertAffine(out.worldToLocal))
        out.worldToLocal.SetIdentity();
}

// Gives the age as a fraction of the lifetime, from an age channel that counts in percent. An
// inverse lifetime of 0.5 and an age of 25 give a lifetime of 2, 1.5 remaining and a result of
// 0.25.
float NormalizedAge(const ParticleSystemParticles& particles, size_t i)
{
    const float inverseLifetime = particles.Channel(kParticleInverseStartLifetime)[i];
    const float lifetime = 1.0f / inverseLifetime;
    // An inverse lifetime of 0 gives an infinite lifetime and an infinite one gives 0; both, and
    // NaN, count as age 0 so that the curves get a usable time.
    if (!(lifetime != 0.0f) || !std::isfinite(lifetime))
        return 0.0f;
    const float remaining = (1.0f - particles.Channel(kParticleAge)[i] * 0.01f) / inverseLifetime;
    return (lifetime - remaining) / lifetime;
}

float ParticleSizeFactor(const ParticleSystemParticles& particles, size_t i, bool meshParticles)
{
    const bool current = particles.UsesSize();
    const float x = particles.Channel(current ? kParticleSizeX : kParticleStartSizeX)[i];
    if (!particles.UsesSize3D())
        return x;
    const float y = particles.Channel(current ? kParticleSizeY : kParticleStartSizeY)[i];
    const float z = particles.Channel(current ? kParticleSizeZ : kParticleStartSizeZ)[i];
    // The geometric mean of the axes: a mesh of 8 by 1 by 1 gives 2, and a flat particle of 4 by 1
    // also gives 2, its z size being ignored.
    return meshParticles ? std::cbrt(x * y * z) : std::sqrt(x * y);
}
} // namespace

void LightsModule::Update(const ParticleSystemParticles& particles, const ParticleLightsFrame& frame)
{
    // Comes before the early return, so recycling also happens when the template is gone or the
    // particles keep no light bits.
    RecycleLights();
    if (m_TemplateData == nullptr || !particles.UsesLightBits())
        return;
    const SharedLightData& source = *m_TemplateData;
    const bool pointLight = source.m_Type == kLightPoint;
    const float baseRange = source.m_Type == kLightArea ? source.m_AreaRange : source.m_Range;
    const Vector3f s = frame.emitterScale;
    // The cube root of the scale's volume, so a scale of (2, 4, 1) counts as 2. The absolute value
    // admits mirrored emitters, and the floor keeps a flattened one above 0.
    const float scale = std::max(std::cbrt(std::fabs(s.x * s.y * s.z)), 1e-5f);
    const bool needColor = useParticleColor || alphaAffectsIntensity;
    const size_t count = particles.GetCount();
    // The same counter goes through each TakeInstance call and then to DropTakenFreeLights, which
    // therefore has to follow the loop.
    size_t nextFree = 0;
    InstancePlacement placement;
    for (size_t i = 0; i < count; ++i)
    {
        if (!particles.GetLightBit(i))
            continue;
        SharedLightData* instance = TakeInstance(nextFree);
        m_ActiveLights.push_back(instance);
        // The template's settings come first, so the particle's own placement, colour, intensity
        // and range written below are the ones that stand.
        CopyParticleLightSettings(source, *instance);
        PlaceInstance(particles, i, *frame.simulationToWorld, pointLight, placement);
        instance->m_LocalToWorld = placement.localToWorld;
        instance->m_WorldToLocal = placement.worldToLocal;

        const float t = NormalizedAge(particles, i);
        const uint32_t seed = particles.RandomSeeds()[i];
        // Both draws come from the particle's seed, so they stay the same from step to step and do
        // not flicker; the two offsets keep range and intensity independent.
        const float rangeValue = rangeCurve.Evaluate(t, ParticleRandom01(seed, kLightsRangeRandomOffset));
        float intensity = intensityCurve.Evaluate(t, ParticleRandom01(seed, kLightsIntensityRandomOffset)) * source.m_Intensity;
        if (needColor)
        {
            const ColorRGBA32 c = GetCurrentParticleColorAt(*frame.modules, particles, i);
            if (useParticleColor)
                instance->m_Color = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
            if (alphaAffectsIntensity)
                intensity *= c.a / 255.0f;
        }
        instance->m_Intensity = intensity;
        const float range = rangeValue * scale * baseRange;
        // With a curve value of 0.5, a scale of 2 and a template range of 10 the range is 10; a
        // particle of size 3 makes it 30.
        instance->m_Range = sizeAffectsRange ? ParticleSizeFactor(particles, i, frame.meshParticles) * range : range;
    }
    DropTakenFreeLights(nextFree);
}
