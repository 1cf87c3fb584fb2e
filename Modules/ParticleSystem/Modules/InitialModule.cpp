// The main module's defaults, validation, sub-emitter scales and animated properties.
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Modules/InitialModuleProperties.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

namespace
{
float ClampInitialValue(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Limits the scalar alone and then recomputes the optimised flag, which would otherwise describe
// the old scalar. With the lifetime limits, a scalar of 0 becomes 0.05.
void ClampInitialScalar(MinMaxCurve& curve, float lo, float hi)
{
    curve.SetScalar(ClampInitialValue(curve.GetScalar(), lo, hi));
    curve.CalculateIsOptimized();
}
}

// Reset leaves the generator alone, so the seed has to be set here for a new module to start from
// a known state.
InitialModule::InitialModule()
{
    random.SetSeed(0);
    Reset();
}

void InitialModule::Reset()
{
    m_Enabled = true;
    maxNumParticles = 1000;
    randomizeRotationDirection = 0.0f;
    oldInheritVelocity = 0.0f;
    size3D = false;
    rotation3D = false;
    gravityModifier.Reset(kCurveModeConstant, 0.0f);
    startLifetime.Reset(kCurveModeConstant, 5.0f);
    startSpeed.Reset(kCurveModeConstant, 5.0f);
    startColor.Reset(kGradientModeColor);
    startSize.Reset(kCurveModeConstant, 1.0f);
    startSizeY.Reset(kCurveModeConstant, 1.0f);
    startSizeZ.Reset(kCurveModeConstant, 1.0f);
    startRotationX.Reset(kCurveModeConstant, 0.0f);
    startRotationY.Reset(kCurveModeConstant, 0.0f);
    startRotation.Reset(kCurveModeConstant, 0.0f);
    ResetRuntimeScales();
}

// Neutral values for what a sub-emitter's parent passes on: white and 1 leave a product unchanged,
// and 0 leaves a sum unchanged. Reset calls this so that no values from an earlier parent survive
// it.
void InitialModule::ResetRuntimeScales()
{
    startColorScale = ColorRGBA32(255, 255, 255, 255);
    startSizeScale = Vector3f(1.0f, 1.0f, 1.0f);
    startRotationOffset = Vector3f(0.0f, 0.0f, 0.0f);
    startAxisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);
    startLifetimeScale = 1.0f;
}

// Speed and gravity may be negative, so their ranges are symmetric, while sizes stop at 0 and the
// lifetime stays above it. Start rotations are not limited here.
void InitialModule::CheckConsistency()
{
    ClampInitialScalar(startLifetime, 0.05f, 100000.0f);
    ClampInitialScalar(startSpeed, -100000.0f, 100000.0f);
    ClampInitialScalar(startSize, 0.0f, 100000.0f);
    ClampInitialScalar(startSizeY, 0.0f, 100000.0f);
    ClampInitialScalar(startSizeZ, 0.0f, 100000.0f);
    ClampInitialScalar(gravityModifier, -100000.0f, 100000.0f);
    if (maxNumParticles < 0)
        maxNumParticles = 0;
    randomizeRotationDirection = ClampInitialValue(randomizeRotationDirection, 0.0f, 1.0f);
}

// Replaces all five values together and combines nothing with the previous ones, so a caller
// passes neutral values for whatever the parent does not pass on.
void InitialModule::SetInheritedStartValues(ColorRGBA32 color, const Vector3f& sizeScale, const Vector3f& rotationOffset, const Vector3f& axis, float lifetimeScale)
{
    startColorScale = color;
    startSizeScale = sizeScale;
    startRotationOffset = rotationOffset;
    startAxisOfRotation = axis;
    startLifetimeScale = lifetimeScale;
}

// ---- Animated properties ------------------------------------------------------------------------

namespace
{
using InitialRow = ParticlePropertyRow<InitialModule>;

// Makes two rows for a curve, the scalar first and the minimum scalar second. The field's name
// becomes part of the property name, so renaming a field also changes the hash under which
// BuildPropertyTable registers it.
#define CURVE_ROWS(field)                                                                                             \
    InitialRow{"InitialModule." #field ".scalar", ParticlePropertyKind::kFloat,                                              \
        [](const InitialModule& m) { return m.field.GetScalar(); },                                                  \
        [](InitialModule& m, float v) { SetCurveScalarFromProperty(m.field, v); }},                                  \
    InitialRow{"InitialModule." #field ".minScalar", ParticlePropertyKind::kFloat,                                           \
        [](const InitialModule& m) { return m.field.GetMinScalar(); },                                               \
        [](InitialModule& m, float v) { m.field.SetMinScalar(v); }}
// The side is given twice because the property name needs it in lower case and the accessor in
// upper case. The setter writes through the reference that the accessor returns.
#define COLOR_ROW(side, Side, channel)                                                                                \
    InitialRow{"InitialModule.startColor." #side "." #channel, ParticlePropertyKind::kFloat,                                 \
        [](const InitialModule& m) { return m.startColor.Get##Side().channel; },                                     \
        [](InitialModule& m, float v) { m.startColor.Get##Side().channel = v; }}

// Rows 3 to 29; rows 0 to 2 are the system's own settings.
const InitialRow kInitialRows[] = {
    CURVE_ROWS(startLifetime),
    CURVE_ROWS(startSpeed),
    CURVE_ROWS(startSize),
    CURVE_ROWS(startSizeY),
    CURVE_ROWS(startSizeZ),
    CURVE_ROWS(startRotationX),
    CURVE_ROWS(startRotationY),
    CURVE_ROWS(startRotation),
    COLOR_ROW(minColor, MinColor, r), COLOR_ROW(minColor, MinColor, g), COLOR_ROW(minColor, MinColor, b), COLOR_ROW(minColor, MinColor, a),
    COLOR_ROW(maxColor, MaxColor, r), COLOR_ROW(maxColor, MaxColor, g), COLOR_ROW(maxColor, MaxColor, b), COLOR_ROW(maxColor, MaxColor, a),
    InitialRow{"InitialModule.randomizeRotationDirection", ParticlePropertyKind::kFloat,
        [](const InitialModule& m) { return m.randomizeRotationDirection; },
        [](InitialModule& m, float v) { m.randomizeRotationDirection = v; }},
    CURVE_ROWS(gravityModifier),
};
#undef CURVE_ROWS
#undef COLOR_ROW

// The order is shared with the cases of GetSettingsRow and SetSettingsRow, and BuildPropertyTable
// takes row 0 as the only bool. Moving a name means changing all three.
const char* const kSettingsRowNames[] = {"looping", "simulationSpeed", "startDelay"};
constexpr int kSettingsRows = 3;
constexpr int kInitialRowCount = int(sizeof(kInitialRows) / sizeof(kInitialRows[0]));
// Eight start curves give 16 rows, the two colours 8, the direction probability 1 and gravity 2.
// That makes 27, and the three settings bring it to 30.
static_assert(kSettingsRows + kInitialRowCount == 30, "the main module animates 30 values");

// Gives null when there is no system or the object is of another type; the type test has to come
// before the static cast, which checks nothing itself.
ParticleSystemMainSettings* SettingsOf(ParticlePropertyTarget& target)
{
    if (target.system == nullptr || !target.system->Is<ParticleSystem>())
        return nullptr;
    return &static_cast<ParticleSystem*>(target.system)->GetMainSettings();
}

// Expects an index from 0 to 2. Anything past 1 lands on the start delay, so the range test is
// left to the callers.
float GetSettingsRow(const ParticleSystemMainSettings& settings, int index)
{
    switch (index)
    {
        case 0: return PropertyValueFromBool(settings.looping);
        case 1: return settings.simulationSpeed;
        default: return settings.startDelay.GetScalar();
    }
}

void SetSettingsRow(ParticleSystemMainSettings& settings, int index, float value)
{
    switch (index)
    {
        case 0: settings.looping = BoolFromPropertyValue(value); break;
        case 1: settings.simulationSpeed = value; break;
        default: SetCurveScalarFromProperty(settings.startDelay, value); break;
    }
}
}

// Each entry carries the index that later comes back to GetPropertyValue and SetPropertyValue.
// Settings take 0 to 2 and module rows follow, so startLifetime's scalar is 3, the minimum
// colour's red 19 and gravity's minimum scalar 29.
void InitialModulePropertyHandler::BuildPropertyTable(dynamic_array<ParticlePropertyEntry>& rows)
{
    for (int i = 0; i < kSettingsRows; ++i)
        rows.push_back(ParticlePropertyEntry{PropertyNameHash(kSettingsRowNames[i]), this,
            ValueKindOf(i == 0 ? ParticlePropertyKind::kBool : ParticlePropertyKind::kFloat), i});
    for (int i = 0; i < kInitialRowCount; ++i)
        rows.push_back(ParticlePropertyEntry{PropertyNameHash(kInitialRows[i].name), this, ValueKindOf(kInitialRows[i].kind), kSettingsRows + i});
}

// An index out of range, a missing system or missing modules all read as 0.
float InitialModulePropertyHandler::GetPropertyValue(ParticlePropertyTarget& target, int index)
{
    if (index >= 0 && index < kSettingsRows)
    {
        ParticleSystemMainSettings* settings = SettingsOf(target);
        return settings ? GetSettingsRow(*settings, index) : 0.0f;
    }
    // Indices 0 to 2 have already returned, so the first test only catches negative ones.
    if (index < kSettingsRows || index >= kSettingsRows + kInitialRowCount || target.modules == nullptr)
        return 0.0f;
    return kInitialRows[index - kSettingsRows].get(target.modules->m_InitialModule);
}

// Works in a fixed order: reject what cannot be written, wait for the jobs, then write. A rejected
// write therefore never makes the main thread wait.
void InitialModulePropertyHandler::SetPropertyValue(ParticlePropertyTarget& target, int index, float value)
{
    if (index < 0 || index >= kSettingsRows + kInitialRowCount)
        return;
    // Looked up for settings rows only, so past the next test a non-null pointer also tells which
    // of the two tables the index belongs to.
    ParticleSystemMainSettings* settings = index < kSettingsRows ? SettingsOf(target) : nullptr;
    if (index < kSettingsRows ? settings == nullptr : target.modules == nullptr)
        return;
    // The system's own settings are read by its update job as much as the module is, so their
    // writes wait for it too.
    AssertRowWriteOnMainThread();
    // Has to come before the write, since a running update job could otherwise read a value while
    // it changes. A target without the callback is written directly.
    if (target.syncJobs)
        target.syncJobs(target.system);
    if (settings)
        SetSettingsRow(*settings, index, value);
    else
        kInitialRows[index - kSettingsRows].set(target.modules->m_InitialModule, value);
}

// Table entries hold a pointer to this object, so it has to outlive every table built from it.
InitialModulePropertyHandler g_InitialModulePropertyHandler;
