#pragma once
// Real-time lights carried by a share of the particles: each lit particle gets its own copy of a
// template Light's light record, placed at the particle and given its colour, range and intensity
// at every update; the copies reach camera light culling through the additional-light callbacks.
//
// Instance lifetime: the module holds one reference of each instance. Light culling takes more
// while a camera's lists use an instance, so an instance is reused (moved to the free list) only
// once the module holds the last reference. Instances are made with the record's own copy
// (count 1, their own command-buffer lists, one more count on the falloff table) and an instance
// id of their own; each update copies only the template's settings, never its bookkeeping.
//
// Threads: RefreshTemplate, Start's callers, Reset and the releases run on the main thread while
// no update of the system runs; Update may run in the system's update job and reads only the
// template reference taken before; AddVisibleLights runs in light culling after the updates.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/PPtr.h"

class Light;
class ParticleSystemParticles;
class ParticleSystemModules;
class ParticleSystemMainSettings;
struct ParticleSystemState;
struct SharedLightData;
struct ActiveLight;
struct LightCullingContext;
struct CullResults;
struct Matrix4x4f;

inline constexpr uint32_t kLightsRangeRandomOffset = 0xAAA0982Au;
inline constexpr uint32_t kLightsIntensityRandomOffset = 0x5B5B290Au;

// What an update of the lights reads besides the module and the particles.
struct ParticleLightsFrame
{
    const ParticleSystemModules* modules;  // the colour modules give the particles' current colours
    const Matrix4x4f* simulationToWorld;   // identity for world simulation
    Vector3f emitterScale;
    bool meshParticles;                     // the renderer draws meshes (3D sizes use the cube root)
};

class LightsModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "LightsModule";
    static const char* GetTypeString() { return kSerializedName; }

    LightsModule();
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;

    // Defaults, accumulator 0, template dropped and every instance released; `light` and
    // `random` are kept.
    void Reset();
    // Ratio into 0..1 (NaN to 0), curve scalars and maxLights not below 0; minimum scalars kept.
    void CheckConsistency();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Main thread, before each update: takes a counted reference of the template light's record
    // (none when `light` names no Light); a different template light releases every instance.
    void RefreshTemplate();
    // Chooses the lit particles among [first, count) of a new emission of `budget` particles;
    // returns the budget left.
    int64_t Start(ParticleSystemParticles& particles, size_t first, int64_t budget);
    void ResetRandom(uint32_t seed);
    // Places one instance per lit particle, reusing free instances first.
    void Update(const ParticleSystemParticles& particles, const ParticleLightsFrame& frame);
    // Instances rendering no longer uses move to the free list.
    void RecycleLights();
    // Drops the template and releases every instance.
    void ReleaseLights();

    // Appends culling records for the visible instances of `lightType`, at most maxLights.
    void AddVisibleLights(LightCullingContext& context, dynamic_array<ActiveLight, 16>& records, int32_t& counter, int32_t lightType) const;

    const dynamic_array<SharedLightData*>& GetActiveLights() const { return m_ActiveLights; }
    const dynamic_array<SharedLightData*>& GetFreeLights() const { return m_FreeLights; }
    const SharedLightData* GetTemplateData() const { return m_TemplateData; }
    InstanceID GetTemplateLightId() const { return m_TemplateLightId; }
    const RandomState& GetRandom() const { return m_Random; }
    float GetRatioAccumulator() const { return m_RatioAccumulator; }

    float ratio = 0.0f;
    bool randomDistribution = true;
    PPtr<Light> light;
    bool useParticleColor = true;
    bool sizeAffectsRange = true;
    bool alphaAffectsIntensity = true;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights = 20;

private:
    void ReleaseInstances();
    void DropTemplate();
    // The first unused free instance from `nextFree` on, else a new copy of the template.
    SharedLightData* TakeInstance(size_t& nextFree);
    void DropTakenFreeLights(size_t taken);

    RandomState m_Random = {};
    float m_RatioAccumulator = 0.0f;
    // Instances in particle order after an update, preceded by those rendering still held.
    dynamic_array<SharedLightData*> m_ActiveLights;
    dynamic_array<SharedLightData*> m_FreeLights;
    SharedLightData* m_TemplateData = nullptr;
    InstanceID m_TemplateLightId = kInstanceIDNone;
};

// Copies a template's per-light settings into an instance: everything but the reference count,
// memory label, owner id, command-buffer lists, falloff table and matrices.
void CopyParticleLightSettings(const SharedLightData& from, SharedLightData& to);

// The particle lights' additional-light callback: every visible system with enabled lights adds
// its instances. Registered by the particle systems' completion while one has lights.
void ParticleLightsCullingCallback(LightCullingContext& context, CullResults& cullResults, dynamic_array<ActiveLight, 16>& records,
    int32_t& counter, int32_t lightType);

template<class Module>
class ParticleModuleRowsHandler;
// Ten rows: enabled, ratio, the four switches, both curves' scalar and minScalar.
extern ParticleModuleRowsHandler<LightsModule> g_LightsModulePropertyHandler;
