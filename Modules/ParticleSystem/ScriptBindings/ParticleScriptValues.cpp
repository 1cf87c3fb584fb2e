/*
 * Converts curve and colour settings between the native classes and the flat records scripts
 * exchange. In both directions the mode goes first and then selects which fields are carried over;
 * fields of other modes are left alone. Towards scripts, curves and gradients are wrapped in newly
 * created script objects. Towards native, the contents behind the script objects are copied into
 * the setting, with a default standing in for a missing one.
 */
#include "Modules/ParticleSystem/ScriptBindings/ParticleScriptValues.h"

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/CurveScriptObjects.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
void StoreCurve(ScriptingObjectPtr& slot, const AnimationCurve* source)
{
    StoreScriptingReference(&slot, CreateScriptAnimationCurve(source));
}

void StoreGradient(ScriptingObjectPtr& slot, const Gradient* source)
{
    StoreScriptingReference(&slot, CreateScriptGradient(source));
}

void AssignSingleKey(AnimationCurve& curve, const Keyframe& key)
{
    AnimationCurve::Keyframes& keys = curve.GetKeys();
    // The resize leaves the entry uninitialised, so it is assigned at once. The keys are edited
    // directly through the reference, which is why the curve's cache has to be invalidated
    // afterwards.
    keys.resize_uninitialized(1);
    keys[0] = key;
    curve.RemoveNonFiniteKeys();
    curve.InvalidateCache();
}

void FillCurve(AnimationCurve& native, ScriptingObjectPtr script)
{
    // A script object without a native curve counts as missing. The key (0, 1) then makes a
    // multiplier of 3 evaluate to 3 * 1 = 3.
    const AnimationCurve* source = static_cast<const AnimationCurve*>(GetWrapperNativePtr(script));
    if (source != nullptr)
        native = *source;
    else
        AssignSingleKey(native, Keyframe(0.0f, 1.0f));
}

void FillGradient(Gradient& native, ScriptingObjectPtr script)
{
    const Gradient* source = static_cast<const Gradient*>(GetWrapperNativePtr(script));
    native = source != nullptr ? *source : Gradient();
}
} // namespace

void MinMaxCurveToScript(const MinMaxCurve& curve, ScriptMinMaxCurve& out)
{
    // Fields that the mode does not use are not written, so a caller handing the record to scripts
    // has to clear it first, as the burst getter does.
    out.mode = curve.GetMode();
    switch (curve.GetMode())
    {
        case kCurveModeConstant:
            // A single constant travels in constantMax; the minimum is reset to 0 and is not read
            // back for this mode.
            out.constantMin = 0.0f;
            out.constantMax = curve.GetScalar();
            break;
        case kCurveModeCurve:
            out.curveMultiplier = curve.GetScalar();
            // The curve record may be absent; a null source is then passed on instead of an
            // address inside a null record.
            StoreCurve(out.maxCurve, curve.GetMaxCurveRecord() ? &curve.GetMaxCurveRecord()->curve : nullptr);
            break;
        case kCurveModeRandomBetweenConstants:
            out.constantMin = curve.GetMinScalar();
            out.constantMax = curve.GetScalar();
            break;
        case kCurveModeRandomBetweenCurves:
            out.curveMultiplier = curve.GetScalar();
            StoreCurve(out.minCurve, curve.GetMinCurveRecord() ? &curve.GetMinCurveRecord()->curve : nullptr);
            StoreCurve(out.maxCurve, curve.GetMaxCurveRecord() ? &curve.GetMaxCurveRecord()->curve : nullptr);
            break;
    }
}

void MinMaxCurveFromScript(const ScriptMinMaxCurve& value, MinMaxCurve& curve)
{
    // The switch works on the mode just stored, so an unchecked mode could match no case and leave
    // the old values under a new mode.
    curve.SetMode(value.mode);
    switch (curve.GetMode())
    {
        case kCurveModeConstant:
            curve.SetScalar(value.constantMax);
            break;
        case kCurveModeCurve:
            FillCurve(curve.EditMaxCurve(), value.maxCurve);
            curve.SetScalar(value.curveMultiplier);
            break;
        case kCurveModeRandomBetweenCurves:
            FillCurve(curve.EditMinCurve(), value.minCurve);
            FillCurve(curve.EditMaxCurve(), value.maxCurve);
            curve.SetScalar(value.curveMultiplier);
            break;
        case kCurveModeRandomBetweenConstants:
            curve.SetMinScalar(value.constantMin);
            curve.SetScalar(value.constantMax);
            break;
    }
    // Runs last because it has to judge the curves and scalars written above, not the previous
    // ones.
    curve.CalculateIsOptimized();
}

void MinMaxGradientToScript(const MinMaxGradient& gradient, ScriptMinMaxGradient& out)
{
    out.mode = gradient.GetMode();
    switch (gradient.GetMode())
    {
        case kGradientModeColor:
            out.maxColor = gradient.GetMaxColor();
            break;
        case kGradientModeRandomBetweenColors:
            out.minColor = gradient.GetMinColor();
            out.maxColor = gradient.GetMaxColor();
            break;
        case kGradientModeGradient:
        // A random colour is drawn from one gradient, so this mode shares the maximum slot with
        // the plain gradient mode.
        case kGradientModeRandomColor:
            StoreGradient(out.maxGradient, gradient.GetMaxGradient());
            break;
        case kGradientModeRandomBetweenGradients:
            StoreGradient(out.minGradient, gradient.GetMinGradient());
            StoreGradient(out.maxGradient, gradient.GetMaxGradient());
            break;
    }
}

void MinMaxGradientFromScript(const ScriptMinMaxGradient& value, MinMaxGradient& gradient)
{
    gradient.SetMode(value.mode);
    switch (gradient.GetMode())
    {
        case kGradientModeColor:
            // The getter returns a reference, so this assignment writes into the gradient itself.
            gradient.GetMaxColor() = value.maxColor;
            break;
        case kGradientModeRandomBetweenColors:
            gradient.GetMinColor() = value.minColor;
            gradient.GetMaxColor() = value.maxColor;
            break;
        case kGradientModeGradient:
        case kGradientModeRandomColor:
            FillGradient(gradient.EditMaxGradient(), value.maxGradient);
            break;
        case kGradientModeRandomBetweenGradients:
            FillGradient(gradient.EditMinGradient(), value.minGradient);
            FillGradient(gradient.EditMaxGradient(), value.maxGradient);
            break;
    }
}
