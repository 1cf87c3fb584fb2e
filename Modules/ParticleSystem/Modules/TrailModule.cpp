/*
 * Sets the trail settings to their defaults, forces loaded or edited values into range, and flags
 * the recorded rings for clearing when the simulation space setting changes. The row table exposes
 * the animated settings to property animation through the global handler.
 */
#include "Modules/ParticleSystem/Modules/TrailModule.h"
#include <algorithm>
#include "Modules/ParticleSystem/Modules/ColorRows.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

void TrailModule::Reset()
{
    m_Enabled = false;
    ratio = 1.0f;
    lifetime.Reset(kCurveModeConstant, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    colorOverLifetime.Reset(kGradientModeColor);
    widthOverTrail.Reset(kCurveModeConstant, 1.0f);
    colorOverTrail.Reset(kGradientModeColor);
    // The runtime state is cleared with the settings: no pending reset, the clock at zero, and the
    // ring cap message allowed once more.
    trailsNeedReset = false;
    trailTime = 0.0f;
    m_RingCapLogged = false;
}

void TrailModule::CheckConsistency()
{
    // Written as "below 0 → 0, else at most 1" so that a NaN read from a file ends up in range.
    ratio = ratio < 0.0f ? 0.0f : std::min(1.0f, ratio);
    // The argument order matters here too: std::min(1.0f, NaN) returns its first argument, so a
    // NaN lifetime becomes 1. Swapped, the NaN would pass through.
    const float life = lifetime.GetScalar();
    lifetime.SetScalar(life < 0.0f ? 0.0f : std::min(1.0f, life));
    // Follows SetScalar so that it judges the curve with the clamped scalar.
    lifetime.CalculateIsOptimized();
    if (minVertexDistance < 0.0f)
        minVertexDistance = 0.0f;
    // With 0 as the first argument, a NaN width becomes 0.
    widthOverTrail.SetScalar(std::max(0.0f, widthOverTrail.GetScalar()));
    widthOverTrail.CalculateIsOptimized();
}

void TrailModule::SetWorldSpace(bool value)
{
    // Setting the same value again must not cost the recorded trails.
    if (value == worldSpace)
        return;
    worldSpace = value;
    trailsNeedReset = true;
}

namespace
{
TrailModule* TrailModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_TrailModule : nullptr;
}
using TrailRow = ParticlePropertyRow<TrailModule>;
const TrailRow kTrailRows[] = {
    EnabledPropertyRow<TrailModule>("TrailModule.enabled"),
    FloatFieldRow<TrailModule, &TrailModule::ratio>("TrailModule.ratio"),
    CURVE_PROPERTY_ROWS(TrailModule, lifetime, "TrailModule"),
    FloatFieldRow<TrailModule, &TrailModule::minVertexDistance>("TrailModule.minVertexDistance"),
    BoolFieldRow<TrailModule, &TrailModule::dieWithParticles>("TrailModule.dieWithParticles"),
    BoolFieldRow<TrailModule, &TrailModule::sizeAffectsWidth>("TrailModule.sizeAffectsWidth"),
    BoolFieldRow<TrailModule, &TrailModule::sizeAffectsLifetime>("TrailModule.sizeAffectsLifetime"),
    BoolFieldRow<TrailModule, &TrailModule::inheritParticleColor>("TrailModule.inheritParticleColor"),
    GRADIENT_COLOR_ROWS(TrailModule, colorOverLifetime, "TrailModule.colorOverLifetime"),
    CURVE_PROPERTY_ROWS(TrailModule, widthOverTrail, "TrailModule"),
    GRADIENT_COLOR_ROWS(TrailModule, colorOverTrail, "TrailModule.colorOverTrail"),
};
// Seven single values, two rows for each of the two curves and eight for each of the two
// gradients: 7 + 4 + 16.
static_assert(sizeof(kTrailRows) / sizeof(kTrailRows[0]) == 27, "the trail module animates 27 values");
}

ParticleModuleRowsHandler<TrailModule> g_TrailModulePropertyHandler(kTrailRows, &TrailModuleOf);
