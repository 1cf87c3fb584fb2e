/*
 * Lets the animation system read and write light properties as floats through a table of named
 * getter and setter pairs. Getters read the light's shared data directly; setters either call the
 * light's own setter or make the data unique and store the field. The table is built and handed
 * over by registration, owned here, and freed by unregistration, which must withdraw it from the
 * animation module first.
 */
#include "Runtime/Camera/Lighting/LightAnimationBindings.h"
#include <algorithm>
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// Also serves as the registered flag: it is non-null from registration until unregistration.
GenericPropertyBinding* s_LightBindings = nullptr;

// An unchecked cast, so the target must really be a Light. The table is registered for the Light
// type.
Light& AsLight(Object& target) { return static_cast<Light&>(target); }
// For reading only. It does not make the record unique, so a store through it would bypass the
// copy on write that WritableData performs.
SharedLightData& Data(Object& target) { return AsLight(target).GetLightData(); }
// The light's copy on write: its record is its own before a field is stored.
SharedLightData& WritableData(Object& target)
{
    AsLight(target).EnsureUniqueLightData();
    return AsLight(target).GetLightData();
}

// Indexes the colour as four floats starting at r, so r, g, b and a must be adjacent and in that
// order. Channel must be 0 to 3.
template<int Channel>
float GetColorChannel(Object& target) { return (&Data(target).m_Color.r)[Channel]; }
template<int Channel>
void SetColorChannel(Object& target, float value)
{
    // Works on a copy so that the other three channels keep their values and the light sees the
    // change through SetColor. Writing 0.5 to channel 1 of (1, 1, 1, 1) passes on (1, 0.5, 1, 1).
    ColorRGBAf color = Data(target).m_Color;
    (&color.r)[Channel] = value;
    AsLight(target).SetColor(color);
}

float GetCookieSize(Object& target) { return Data(target).m_CookieSize; }
void SetCookieSize(Object& target, float value) { AsLight(target).SetCookieSize(value); }
// The 1 and 0 returned here lie on either side of the setter's 0.001 threshold, so a value read
// back and written again keeps its state.
float GetDrawHalo(Object& target) { return Data(target).m_DrawHalo ? 1.0f : 0.0f; }
// Any value away from zero counts as on, negative ones too.
void SetDrawHalo(Object& target, float value) { AsLight(target).SetDrawHalo(value > 0.001f || value < -0.001f); }
float GetIntensity(Object& target) { return Data(target).m_Intensity; }
void SetIntensity(Object& target, float value) { AsLight(target).SetIntensity(value); }
float GetRange(Object& target)
{
    const SharedLightData& data = Data(target);
    // An area light reports the y size of its area in place of m_Range.
    return data.m_Type == kLightArea ? data.m_AreaSize.y : data.m_Range;
}
// Negative values, which an animation curve can produce by overshooting, are raised to 0: -2 is
// passed on as 0.
void SetRange(Object& target, float value) { AsLight(target).SetRange(std::max(value, 0.0f)); }
float GetShadowStrength(Object& target) { return Data(target).m_Shadows.m_Strength; }
// The shadow fields and the colour temperature are stored directly in the record, so their setters
// must go through WritableData.
void SetShadowStrength(Object& target, float value) { WritableData(target).m_Shadows.m_Strength = value; }
float GetShadowBias(Object& target) { return Data(target).m_Shadows.m_Bias; }
void SetShadowBias(Object& target, float value) { WritableData(target).m_Shadows.m_Bias = value; }
float GetShadowNormalBias(Object& target) { return Data(target).m_Shadows.m_NormalBias; }
void SetShadowNormalBias(Object& target, float value) { WritableData(target).m_Shadows.m_NormalBias = value; }
float GetShadowNearPlane(Object& target) { return Data(target).m_Shadows.m_NearPlane; }
void SetShadowNearPlane(Object& target, float value) { WritableData(target).m_Shadows.m_NearPlane = value; }
float GetSpotAngle(Object& target) { return Data(target).m_SpotAngle; }
void SetSpotAngle(Object& target, float value) { AsLight(target).SetSpotAngle(value); }
float GetColorTemperature(Object& target) { return Data(target).m_ColorTemperature; }
void SetColorTemperature(Object& target, float value) { WritableData(target).m_ColorTemperature = value; }

void FillLightBindings(GenericPropertyBinding& table)
{
    // The type describes the property, not the accessors: m_DrawHalo is registered as bool, yet
    // its getter and setter exchange floats like the rest.
    const RTTI* floatType = GetFloatMessageParameterType();
    const RTTI* boolType = GetBoolMessageParameterType();
    (void)table.AddProperty("m_Color.r", floatType, &GetColorChannel<0>, &SetColorChannel<0>);
    (void)table.AddProperty("m_Color.g", floatType, &GetColorChannel<1>, &SetColorChannel<1>);
    (void)table.AddProperty("m_Color.b", floatType, &GetColorChannel<2>, &SetColorChannel<2>);
    (void)table.AddProperty("m_Color.a", floatType, &GetColorChannel<3>, &SetColorChannel<3>);
    (void)table.AddProperty("m_CookieSize", floatType, &GetCookieSize, &SetCookieSize);
    (void)table.AddProperty("m_DrawHalo", boolType, &GetDrawHalo, &SetDrawHalo);
    (void)table.AddProperty("m_Intensity", floatType, &GetIntensity, &SetIntensity);
    (void)table.AddProperty("m_Range", floatType, &GetRange, &SetRange);
    (void)table.AddProperty("m_Shadows.m_Strength", floatType, &GetShadowStrength, &SetShadowStrength);
    (void)table.AddProperty("m_Shadows.m_Bias", floatType, &GetShadowBias, &SetShadowBias);
    (void)table.AddProperty("m_Shadows.m_NormalBias", floatType, &GetShadowNormalBias, &SetShadowNormalBias);
    (void)table.AddProperty("m_Shadows.m_NearPlane", floatType, &GetShadowNearPlane, &SetShadowNearPlane);
    (void)table.AddProperty("m_SpotAngle", floatType, &GetSpotAngle, &SetSpotAngle);
    (void)table.AddProperty("m_ColorTemperature", floatType, &GetColorTemperature, &SetColorTemperature);
}
}

void RegisterLightAnimationBindings()
{
    AnimationInterface* animation = GetAnimationInterface();
    // A second call does nothing while a table exists. Without an animation interface nothing is
    // allocated, so a later call can still register.
    if (animation == nullptr || s_LightBindings != nullptr)
        return;
    s_LightBindings = TOVAN_NEW_ALIGNED(GenericPropertyBinding, kMemAnimation, 16)();
    // The table is filled before it is handed over, so the animation side never receives an empty
    // one.
    FillLightBindings(*s_LightBindings);
    animation->RegisterCustomBinding(*Light::GetTypeStatic(), kLightAnimationBindingIndex, s_LightBindings);
}

void UnregisterLightAnimationBindings()
{
    if (s_LightBindings == nullptr)
        return;
    // The module must not keep a table that is about to be freed.
    GetAnimationModule().UnregisterCustomBinding(kLightAnimationBindingIndex);
    // Uses the same memory label as the allocation. Clearing the pointer afterwards makes a
    // repeated call harmless and lets registration run again.
    TOVAN_DELETE(s_LightBindings, kMemAnimation);
    s_LightBindings = nullptr;
}

// Null outside the span between registration and unregistration. The table remains owned here, so
// callers must not free it or keep it past unregistration.
GenericPropertyBinding* GetLightAnimationBindings() { return s_LightBindings; }
