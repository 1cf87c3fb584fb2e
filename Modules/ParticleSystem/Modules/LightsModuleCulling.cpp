// The particle lights in camera light culling: the visible instances of one light type become
// additional light records, within the module's light limit.
#include "Modules/ParticleSystem/Modules/LightsModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/VisibleLights.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Camera/Light/SharedLightData.h"

// The type and culling mask tests use the template alone, once for all instances. Records are
// appended and counter is raised by the number added, so several systems can fill one list in
// turn.
void LightsModule::AddVisibleLights(LightCullingContext& context, dynamic_array<ActiveLight, 16>& records, int32_t& counter, int32_t lightType) const
{
    if (m_TemplateData == nullptr || m_TemplateData->m_Type != lightType || context.input == nullptr)
        return;
    if (!IsLightRelevantForMask(*m_TemplateData, context.cullingMask))
        return;
    const ShadowCullingInput& input = *context.input;
    // Counts this call's records only, so the limit holds per system and instances skipped below
    // do not use it up: with maxLights 2 and a first instance of intensity 0, the second and third
    // are added.
    int32_t added = 0;
    for (SharedLightData* instance : m_ActiveLights)
    {
        // The limit is tested before adding, so a limit of 0 adds none.
        if (added >= maxLights)
            return;
        if (instance->m_Range < 1e-6f || instance->m_Intensity < 1e-6f)
            continue;
        // The update pass writes matrices, range and intensity straight into the fields without
        // this call, so it is made here, before the instance is measured and recorded.
        instance->ComputeDerived();
        Rectf rects[2];
        int32_t eyeMask = 0;
        ComputeLightScreenRect(input, *instance, rects, eyeMask);
        if (eyeMask == 0)
            continue;
        ActiveLight record = ActiveLight();
        // Each record has a reference of its own, taken after the last continue so that a skipped
        // instance gains none.
        instance->AddRef();
        record.light = instance;
        const Vector4f sphere(instance->m_LocalToWorld.Get(0, 3), instance->m_LocalToWorld.Get(1, 3), instance->m_LocalToWorld.Get(2, 3),
            instance->m_Range);
        BuildLocalActiveLight(context, input, sphere, rects, input.stereo != 0, true, 1.0f, record);
        records.push_back(record);
        ++counter;
        ++added;
    }
}

void ParticleLightsCullingCallback(LightCullingContext& context, CullResults&, dynamic_array<ActiveLight, 16>& records, int32_t& counter,
    int32_t lightType)
{
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    ParticleSystemLiveList<ParticleSystem>& live = manager->GetLiveSystems();
    for (size_t i = 0; i < live.size(); ++i)
    {
        ParticleSystem& system = *live[i];
        const LightsModule& lights = system.GetModules()->m_LightsModule;
        if (!lights.GetEnabled())
            continue;
        const ParticleSystemRenderer* renderer = system.GetRenderer();
        // A missing or invisible renderer drops all lights of the system, even those that would
        // reach into the view.
        if (renderer == nullptr || !renderer->IsVisibleInScene())
            continue;
        lights.AddVisibleLights(context, records, counter, lightType);
    }
}
