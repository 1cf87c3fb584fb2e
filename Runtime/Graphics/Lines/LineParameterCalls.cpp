/*
 * Works on the two ends of a line's width curve and gradient, and passes whole curves and
 * gradients between scripts and the engine. The setters change the block in place, so callers must
 * hand them one that is already unshared, as Write in the header does. Widths are divided by the
 * multiplier on the way in and multiplied on the way out; colours are reduced to 8 bits in both
 * directions.
 */
#include "Runtime/Graphics/Lines/LineParameterCalls.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/CurveScriptObjects.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// A multiplier of 0 reads every width as 0 whatever the curve holds; dividing by it would store
// an infinite key that later multiplies into NaN, so the width is kept as it is.
float ToCurveValue(const LineParameters& parameters, float width)
{
    // With a multiplier of 2, a width of 3 is stored as 1.5 and reads back as 3.
    return parameters.widthMultiplier != 0.0f ? width / parameters.widthMultiplier : width;
}

// Scripts read colours as the 8-bit values the line draws with.
ColorRGBAf ThroughBytes(const ColorRGBAf& color)
{
    return ColorRGBAf(ColorRGBA32(color));
}
}

float GetLineStartWidth(const LineParameters& p)
{
    return p.widthCurve.GetKeyCount() > 0 ? p.widthCurve.GetKey(0).value * p.widthMultiplier : 0.0f;
}

void SetLineStartWidth(LineParameters& p, float width)
{
    AnimationCurve& curve = p.widthCurve;
    const float value = ToCurveValue(p, width);
    if (curve.GetKeyCount() == 0)
    {
        curve.AddKey(Keyframe(0.0f, value));
        return;
    }
    curve.GetKeys()[0].value = value;
    // The key was changed in place, so the curve's cached state has to be dropped by hand.
    curve.InvalidateCache();
}

float GetLineEndWidth(const LineParameters& p)
{
    const int count = p.widthCurve.GetKeyCount();
    return count > 0 ? p.widthCurve.GetKey(count - 1).value * p.widthMultiplier : 0.0f;
}

void SetLineEndWidth(LineParameters& p, float width)
{
    AnimationCurve& curve = p.widthCurve;
    const float value = ToCurveValue(p, width);
    const int count = curve.GetKeyCount();
    // On an empty curve the key added below is both first and last, so the start then reads this
    // width too.
    if (count > 1)
    {
        curve.GetKeys()[size_t(count - 1)].value = value;
        curve.InvalidateCache();
        return;
    }
    // One key (or none): the end gets a key of its own, so the start keeps its width.
    curve.AddKey(Keyframe(1.0f, value));
}

ColorRGBAf GetLineStartColor(const LineParameters& p)
{
    return ThroughBytes(p.colorGradient.GetKey(0));
}

void SetLineStartColor(LineParameters& p, const ColorRGBAf& color)
{
    // Slot 0 carries the rgb of the first colour key and the alpha of the first alpha key, so one
    // assignment sets both.
    p.colorGradient.GetKey(0) = ThroughBytes(color);
}

ColorRGBAf GetLineEndColor(const LineParameters& p)
{
    // Evaluating at 1 avoids looking up the last colour and alpha keys, which can lie in different
    // slots.
    return ThroughBytes(p.colorGradient.Evaluate(1.0f));
}

void SetLineEndColor(LineParameters& p, const ColorRGBAf& color)
{
    Gradient& gradient = p.colorGradient;
    const ColorRGBAf bytes = ThroughBytes(color);
    int colorKeys = gradient.GetNumColorKeys();
    int alphaKeys = gradient.GetNumAlphaKeys();
    // A missing second key is placed at the end of the gradient, so the first key and the start
    // colour stay as they are.
    if (colorKeys < 2)
    {
        colorKeys = 2;
        gradient.GetColorTime(1) = Gradient::kLastTime;
    }
    if (alphaKeys < 2)
    {
        alphaKeys = 2;
        gradient.GetAlphaTime(1) = Gradient::kLastTime;
    }
    gradient.SetNumKeys(colorKeys, alphaKeys);
    // Colour and alpha are written apart because their counts can differ: with 3 colour keys and 2
    // alpha keys, rgb goes to slot 2 and alpha to slot 1.
    ColorRGBAf& lastColor = gradient.GetKey(colorKeys - 1);
    lastColor.r = bytes.r;
    lastColor.g = bytes.g;
    lastColor.b = bytes.b;
    gradient.GetKey(alphaKeys - 1).a = bytes.a;
}

ScriptingObjectPtr NewScriptingCurveCopy(const LineParameters& p) { return CreateScriptAnimationCurve(&p.widthCurve); }
ScriptingObjectPtr NewScriptingGradientCopy(const LineParameters& p) { return CreateScriptGradient(&p.colorGradient); }

const AnimationCurve& RequireScriptingCurve(ScriptingObjectPtr curve, const char* message)
{
    const void* native = curve != nullptr ? GetScriptingObjectCachedPtr(curve) : nullptr;
    // The raise must not return, as the pointer is dereferenced right after it.
    if (native == nullptr)
        RaiseNullReferenceException("%s", message);
    return *static_cast<const AnimationCurve*>(native);
}

const Gradient& RequireScriptingGradient(ScriptingObjectPtr gradient, const char* message)
{
    const void* native = gradient != nullptr ? GetScriptingObjectCachedPtr(gradient) : nullptr;
    if (native == nullptr)
        RaiseNullReferenceException("%s", message);
    return *static_cast<const Gradient*>(native);
}
