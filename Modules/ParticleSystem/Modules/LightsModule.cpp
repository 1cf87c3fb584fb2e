// The lights module's settings, stored form, property rows, template reference, selection of the
// lit particles and the instances' ownership.
#include "Modules/ParticleSystem/Modules/LightsModule.h"
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Transfer/Transfer.h"

// Reset also runs the release path, which finds empty lists and a null template here and so
// releases nothing.
LightsModule::LightsModule()
    : m_ActiveLights(kMemParticles), m_FreeLights(kMemParticles)
{
    Reset();
}

// Gives up only the module's own references; an instance that light culling still holds lives on
// until that reference is released too.
LightsModule::~LightsModule()
{
    ReleaseLights();
}

void LightsModule::Reset()
{
    m_Enabled = false;
    ratio = 0.0f;
    randomDistribution = true;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    rangeCurve.Reset(kCurveModeConstant, 1.0f);
    intensityCurve.Reset(kCurveModeConstant, 1.0f);
    maxLights = 20;
    m_RatioAccumulator = 0.0f;
    ReleaseLights();
}

void LightsModule::CheckConsistency()
{
    // NaN fails both tests and becomes 0.
    ratio = ratio > 0.0f ? std::min(1.0f, ratio) : 0.0f;
    // The scalar is written only when it is negative, and the optimised state is worked out
    // afterwards so that it reflects the final value.
    if (rangeCurve.GetScalar() < 0.0f)
        rangeCurve.SetScalar(0.0f);
    rangeCurve.CalculateIsOptimized();
    // std::max returns its first argument when the comparison fails, so a NaN scalar becomes 0 as
    // well.
    intensityCurve.SetScalar(std::max(0.0f, intensityCurve.GetScalar()));
    intensityCurve.CalculateIsOptimized();
    maxLights = std::max(0, maxLights);
}

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleModule::Transfer(transfer);
    TRANSFER(ratio);
    TRANSFER(light);
    TRANSFER(randomDistribution);
    // The stored names of these three switches differ from the field names. Data already saved is
    // found by "color", "range" and "intensity", so renaming a field must leave the strings alone.
    transfer.Transfer(useParticleColor, "color");
    transfer.Transfer(sizeAffectsRange, "range");
    transfer.Transfer(alphaAffectsIntensity, "intensity");
    TRANSFER(rangeCurve);
    TRANSFER(intensityCurve);
    TRANSFER(maxLights);
}

// Instantiated here for every transfer kind: the template reference needs the Light class.
#define INSTANTIATE_LIGHTS_TRANSFER(Kind, ...) template void LightsModule::Transfer(Kind&);
TOVAN_FOR_EACH_TRANSFER_KIND(INSTANTIATE_LIGHTS_TRANSFER)
#undef INSTANTIATE_LIGHTS_TRANSFER

void LightsModule::DropTemplate()
{
    // Clearing the pointer makes a second call harmless. The template's id is left in place,
    // because RefreshTemplate compares against it after dropping the record.
    if (m_TemplateData != nullptr)
        m_TemplateData->Release();
    m_TemplateData = nullptr;
}

// Covers both lists, as each entry stands for one reference held by the module. Emptying them
// afterwards keeps the same pointers from being released twice.
void LightsModule::ReleaseInstances()
{
    for (SharedLightData* instance : m_ActiveLights)
        instance->Release();
    for (SharedLightData* instance : m_FreeLights)
        instance->Release();
    m_ActiveLights.resize_uninitialized(0);
    m_FreeLights.resize_uninitialized(0);
}

void LightsModule::ReleaseLights()
{
    DropTemplate();
    m_TemplateLightId = kInstanceIDNone;
    ReleaseInstances();
}

void LightsModule::RefreshTemplate()
{
    DropTemplate();
    Light* templateLight = light.Get();
    // Without a light the template stays null, but the instances and the remembered id are kept,
    // so the same light coming back can reuse them.
    if (templateLight == nullptr)
        return;
    LightManager* manager = GetLightManager();
    // An outdated transform is refreshed before the record is taken, so that the update starts
    // from the light's current data.
    if (manager != nullptr && !manager->IsLightTransformUpToDate(*templateLight))
        templateLight->RefreshTransformData();
    m_TemplateData = &templateLight->GetLightData();
    // The added reference keeps the record alive while an update job reads it; DropTemplate gives
    // it back at the next refresh.
    m_TemplateData->AddRef();
    if (templateLight->GetInstanceID() != m_TemplateLightId)
    {
        ReleaseInstances();
        m_TemplateLightId = templateLight->GetInstanceID();
    }
}

void LightsModule::RecycleLights()
{
    // Kept in order: instances rendering still holds stay at the front of the active list, and
    // the free ones are reused in the order they had, so each particle keeps its instance.
    size_t kept = 0;
    // Compacts the list in place: `kept` never runs ahead of the entry being read. Reference
    // counts 1, 2, 1, 3 send the first and third instances to the free list and move the second
    // and fourth to positions 0 and 1.
    for (SharedLightData* instance : m_ActiveLights)
    {
        if (instance->GetRefCount() == 1)
            m_FreeLights.push_back(instance);
        else
            m_ActiveLights[kept++] = instance;
    }
    m_ActiveLights.resize_uninitialized(kept);
}

// `nextFree` is the caller's cursor. An instance handed out stays in the free list until
// DropTakenFreeLights removes it, so that call has to follow with the final cursor. Once the free
// list runs out, the template must not be null.
SharedLightData* LightsModule::TakeInstance(size_t& nextFree)
{
    if (nextFree < m_FreeLights.size())
        return m_FreeLights[nextFree++];
    SharedLightData* instance = SharedLightData::CreateIndependentCopy(*m_TemplateData, kMemParticles);
    instance->m_OwnerInstanceID = AllocateInstanceId();
    return instance;
}

// Closes the gap at the front while keeping the order: with 5 free and 2 taken, entries 2, 3 and 4
// move to 0, 1 and 2. `taken` must not exceed the list size, or the unsigned subtraction wraps.
void LightsModule::DropTakenFreeLights(size_t taken)
{
    const size_t left = m_FreeLights.size() - taken;
    for (size_t i = 0; i < left; ++i)
        m_FreeLights[i] = m_FreeLights[taken + i];
    m_FreeLights.resize_uninitialized(left);
}

// The accumulator is cleared along with the generator, so that both ways of choosing lit particles
// start over from a known state.
void LightsModule::ResetRandom(uint32_t seed)
{
    m_RatioAccumulator = 0.0f;
    InitState(m_Random, seed);
}

int64_t LightsModule::Start(ParticleSystemParticles& particles, size_t first, int64_t budget)
{
    const size_t count = particles.GetCount();
    for (size_t i = first; i < count; ++i)
    {
        bool lit = false;
        if (randomDistribution)
        {
            // A ratio of 0 draws nothing, so the sequence of other emissions is not disturbed.
            if (ratio != 0.0f)
                lit = ratio >= RandomNextFloat01(m_Random);
        }
        else if (budget > 0)
        {
            // Spreads the lights evenly: a ratio of 0.375 lights the 3rd, 6th and 8th of eight
            // particles. The accumulator is a member, so the pattern carries on across emissions.
            // Particles beyond the budget stay unlit, and the random mode returns the budget
            // untouched.
            --budget;
            m_RatioAccumulator += ratio;
            if (m_RatioAccumulator >= 1.0f)
            {
                lit = true;
                // Subtracting 1 instead of clearing keeps the remainder; dropping it would light
                // fewer particles than the ratio asks for.
                m_RatioAccumulator -= 1.0f;
            }
        }
        // Written for unlit particles too, since a recycled slot may still have its bit set.
        particles.SetLightBit(i, lit);
    }
    return budget;
}

// A per-light setting added to SharedLightData needs a line here as well; otherwise reused
// instances keep the value from when they were created.
void CopyParticleLightSettings(const SharedLightData& from, SharedLightData& to)
{
    to.m_Color = from.m_Color;
    to.m_CullingMask = from.m_CullingMask;
    to.m_Type = from.m_Type;
    to.m_Intensity = from.m_Intensity;
    to.m_Range = from.m_Range;
    to.m_AreaSize = from.m_AreaSize;
    to.m_SpotAngle = from.m_SpotAngle;
    to.m_CookieSize = from.m_CookieSize;
    to.m_SpotCotangent = from.m_SpotCotangent;
    to.m_SpotInverseCosine = from.m_SpotInverseCosine;
    to.m_RenderMode = from.m_RenderMode;
    to.m_BakingOutput = from.m_BakingOutput;
    to.m_Lightmapping = from.m_Lightmapping;
    to.m_HasCookie = from.m_HasCookie;
    to.m_DrawHalo = from.m_DrawHalo;
    to.m_Cookie = from.m_Cookie;
    to.m_CookieData = from.m_CookieData;
    to.m_ColorTemperature = from.m_ColorTemperature;
    to.m_UseColorTemperature = from.m_UseColorTemperature;
    to.m_Shadows = from.m_Shadows;
    to.m_VertexLight = from.m_VertexLight;
    to.m_FinalColor = from.m_FinalColor;
    to.m_AreaRange = from.m_AreaRange;
    to.m_BounceIntensity = from.m_BounceIntensity;
}

namespace
{
// Returns null when the target has no modules.
LightsModule* LightsModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_LightsModule : nullptr;
}

const ParticlePropertyRow<LightsModule> kLightsRows[] = {
    EnabledPropertyRow<LightsModule>("LightsModule.enabled"),
    FloatFieldRow<LightsModule, &LightsModule::ratio>("LightsModule.ratio"),
    BoolFieldRow<LightsModule, &LightsModule::randomDistribution>("LightsModule.randomDistribution"),
    BoolFieldRow<LightsModule, &LightsModule::useParticleColor>("LightsModule.useParticleColor"),
    BoolFieldRow<LightsModule, &LightsModule::sizeAffectsRange>("LightsModule.sizeAffectsRange"),
    BoolFieldRow<LightsModule, &LightsModule::alphaAffectsIntensity>("LightsModule.alphaAffectsIntensity"),
    CURVE_PROPERTY_ROWS(LightsModule, rangeCurve, "LightsModule"),
    CURVE_PROPERTY_ROWS(LightsModule, intensityCurve, "LightsModule"),
};
// Six single rows plus two for each of the two curves, scalar and minimum scalar. A changed table
// fails to compile until this count is adjusted.
static_assert(sizeof(kLightsRows) / sizeof(kLightsRows[0]) == 10, "the lights module animates ten values");
} // namespace

ParticleModuleRowsHandler<LightsModule> g_LightsModulePropertyHandler(kLightsRows, &LightsModuleOf);
