#pragma once
// The script calls that line and trail renderers share: their drawing settings (widths, width
// curve, colours, gradient, extra vertices, alignment, texture mode, lighting data). Both classes
// register the same functions under their own names; R is the renderer class, which answers
// GetParameters and GetWritableParameters (the latter makes a shared block private first).
//
// Widths are stored relative to the multiplier: the curve holds width / multiplier and reads give
// key value × multiplier, so a new multiplier rescales every width scripts read.
#include <cstdint>
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Object.h"

// The operations on one parameter block; the renderer-typed wrappers below only find the block.
float GetLineStartWidth(const LineParameters& parameters);
void SetLineStartWidth(LineParameters& parameters, float width);
float GetLineEndWidth(const LineParameters& parameters);
void SetLineEndWidth(LineParameters& parameters, float width);
ColorRGBAf GetLineStartColor(const LineParameters& parameters);
void SetLineStartColor(LineParameters& parameters, const ColorRGBAf& color);
ColorRGBAf GetLineEndColor(const LineParameters& parameters);
void SetLineEndColor(LineParameters& parameters, const ColorRGBAf& color);
// New managed AnimationCurve / Gradient objects bound to engine copies of the block's own.
ScriptingObjectPtr NewScriptingCurveCopy(const LineParameters& parameters);
ScriptingObjectPtr NewScriptingGradientCopy(const LineParameters& parameters);
// The engine curve or gradient behind a managed one; raises the null-reference exception with
// `message` when there is none (before the receiver is looked at, so a null receiver with a null
// value reports the value).
const AnimationCurve& RequireScriptingCurve(ScriptingObjectPtr curve, const char* message);
const Gradient& RequireScriptingGradient(ScriptingObjectPtr gradient, const char* message);

template<class R>
struct LineParameterCalls
{
    static R& Receiver(ScriptingObjectPtr self)
    {
        Object* object = GetEngineObjectFromScriptingObject(self);
        if (object == nullptr || !object->Is<R>())
            RaiseNullException();
        return static_cast<R&>(*object);
    }
    static const LineParameters& Read(ScriptingObjectPtr self) { return Receiver(self).GetParameters(); }
    static LineParameters& Write(ScriptingObjectPtr self) { return Receiver(self).GetWritableParameters(); }

    static float get_widthMultiplier(ScriptingObjectPtr self) { return Read(self).widthMultiplier; }
    static void set_widthMultiplier(ScriptingObjectPtr self, float value) { Write(self).widthMultiplier = value; }
    static float get_startWidth(ScriptingObjectPtr self) { return GetLineStartWidth(Read(self)); }
    static void set_startWidth(ScriptingObjectPtr self, float value) { SetLineStartWidth(Write(self), value); }
    static float get_endWidth(ScriptingObjectPtr self) { return GetLineEndWidth(Read(self)); }
    static void set_endWidth(ScriptingObjectPtr self, float value) { SetLineEndWidth(Write(self), value); }
    static ScriptingObjectPtr get_widthCurve(ScriptingObjectPtr self) { return NewScriptingCurveCopy(Read(self)); }
    static void set_widthCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
    {
        const AnimationCurve& source = RequireScriptingCurve(curve, "Setting a NULL widthCurve is not valid");
        Write(self).widthCurve = source;
    }
    static ScriptingObjectPtr get_colorGradient(ScriptingObjectPtr self) { return NewScriptingGradientCopy(Read(self)); }
    static void set_colorGradient(ScriptingObjectPtr self, ScriptingObjectPtr gradient)
    {
        const Gradient& source = RequireScriptingGradient(gradient, "Setting a NULL colorGradient is not valid");
        Write(self).colorGradient = source;
    }
    static void INTERNAL_get_startColor(ScriptingObjectPtr self, ColorRGBAf* out)
    {
        const ColorRGBAf color = GetLineStartColor(Read(self));
        if (out != nullptr)
            *out = color;
    }
    static void INTERNAL_set_startColor(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        LineParameters& parameters = Write(self);
        if (value != nullptr)
            SetLineStartColor(parameters, *value);
    }
    static void INTERNAL_get_endColor(ScriptingObjectPtr self, ColorRGBAf* out)
    {
        const ColorRGBAf color = GetLineEndColor(Read(self));
        if (out != nullptr)
            *out = color;
    }
    static void INTERNAL_set_endColor(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        LineParameters& parameters = Write(self);
        if (value != nullptr)
            SetLineEndColor(parameters, *value);
    }
    // Stored as given: the vertex count and the consistency check clamp them.
    static int32_t get_numCornerVertices(ScriptingObjectPtr self) { return Read(self).numCornerVertices; }
    static void set_numCornerVertices(ScriptingObjectPtr self, int32_t value) { Write(self).numCornerVertices = value; }
    static int32_t get_numCapVertices(ScriptingObjectPtr self) { return Read(self).numCapVertices; }
    static void set_numCapVertices(ScriptingObjectPtr self, int32_t value) { Write(self).numCapVertices = value; }
    static int32_t get_alignment(ScriptingObjectPtr self) { return Read(self).alignment; }
    static void set_alignment(ScriptingObjectPtr self, int32_t value) { Write(self).alignment = value; }
    static int32_t get_textureMode(ScriptingObjectPtr self) { return Read(self).textureMode; }
    static void set_textureMode(ScriptingObjectPtr self, int32_t value) { Write(self).textureMode = value; }
    static uint8_t get_generateLightingData(ScriptingObjectPtr self) { return Read(self).generateLightingData != 0 ? 1 : 0; }
    static void set_generateLightingData(ScriptingObjectPtr self, uint8_t value) { Write(self).generateLightingData = value != 0 ? 1 : 0; }
};

// The shared entries of one class's block, e.g. LINE_PARAMETER_CALL_ENTRIES("TovanEngine.LineRenderer::", LineRenderer).
#define LINE_PARAMETER_CALL(prefix, R, name) {prefix #name, reinterpret_cast<const void*>(&LineParameterCalls<R>::name)}
#define LINE_PARAMETER_CALL_ENTRIES(prefix, R)                                                                              \
    LINE_PARAMETER_CALL(prefix, R, get_widthMultiplier), LINE_PARAMETER_CALL(prefix, R, set_widthMultiplier),             \
        LINE_PARAMETER_CALL(prefix, R, get_startWidth), LINE_PARAMETER_CALL(prefix, R, set_startWidth),                   \
        LINE_PARAMETER_CALL(prefix, R, get_endWidth), LINE_PARAMETER_CALL(prefix, R, set_endWidth),                       \
        LINE_PARAMETER_CALL(prefix, R, get_widthCurve), LINE_PARAMETER_CALL(prefix, R, set_widthCurve),                   \
        LINE_PARAMETER_CALL(prefix, R, get_colorGradient), LINE_PARAMETER_CALL(prefix, R, set_colorGradient),             \
        LINE_PARAMETER_CALL(prefix, R, INTERNAL_get_startColor), LINE_PARAMETER_CALL(prefix, R, INTERNAL_set_startColor), \
        LINE_PARAMETER_CALL(prefix, R, INTERNAL_get_endColor), LINE_PARAMETER_CALL(prefix, R, INTERNAL_set_endColor),     \
        LINE_PARAMETER_CALL(prefix, R, get_numCornerVertices), LINE_PARAMETER_CALL(prefix, R, set_numCornerVertices),     \
        LINE_PARAMETER_CALL(prefix, R, get_numCapVertices), LINE_PARAMETER_CALL(prefix, R, set_numCapVertices),           \
        LINE_PARAMETER_CALL(prefix, R, get_alignment), LINE_PARAMETER_CALL(prefix, R, set_alignment),                     \
        LINE_PARAMETER_CALL(prefix, R, get_textureMode), LINE_PARAMETER_CALL(prefix, R, set_textureMode),                 \
        LINE_PARAMETER_CALL(prefix, R, get_generateLightingData), LINE_PARAMETER_CALL(prefix, R, set_generateLightingData)
