#pragma once
// The script-side forms of the curve and colour values of particle properties, and their
// conversions in both directions. A getter hands scripts fresh curve and gradient objects with
// native copies of their own, so nothing a script edits reaches the system until it sets the
// value again.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class MinMaxCurve;
class MinMaxGradient;

struct ScriptMinMaxCurve
{
    int32_t mode;               // 0 constant, 1 curve, 2 random between curves, 3 random between constants
    float curveMultiplier;      // modes 1 and 2
    ScriptingObjectPtr minCurve;  // script AnimationCurve, mode 2
    ScriptingObjectPtr maxCurve;  // modes 1 and 2
    float constantMin;          // mode 3
    float constantMax;          // modes 0 and 3
};
static_assert(sizeof(ScriptMinMaxCurve) == 32, "scripts exchange curves as 32-byte records");

struct ScriptMinMaxGradient
{
    int32_t mode;               // 0 colour, 1 gradient, 2 two colours, 3 two gradients, 4 random colour of a gradient
    int32_t padding;
    ScriptingObjectPtr minGradient;  // script Gradient, mode 3
    ScriptingObjectPtr maxGradient;  // modes 1, 3 and 4
    ColorRGBAf minColor;        // mode 2
    ColorRGBAf maxColor;        // modes 0 and 2
};
static_assert(sizeof(ScriptMinMaxGradient) == 56, "scripts exchange colour values as 56-byte records");

// Modes a script may set. Anything else is refused before any write: an unknown curve mode would
// otherwise be stored and later read back as two curves that need not exist.
inline bool IsScriptCurveMode(int32_t mode) { return mode >= 0 && mode <= 3; }
inline bool IsScriptGradientMode(int32_t mode) { return mode >= 0 && mode <= 4; }

// Native to script. Curve modes create script AnimationCurve objects (the runtime must be up);
// constant modes write only numbers. The mode must be valid.
void MinMaxCurveToScript(const MinMaxCurve& curve, ScriptMinMaxCurve& out);
// Script to native; the caller has checked the mode. A missing script curve becomes a single key
// of value 1 at time 0, so the setting evaluates to the multiplier alone.
void MinMaxCurveFromScript(const ScriptMinMaxCurve& value, MinMaxCurve& curve);

void MinMaxGradientToScript(const MinMaxGradient& gradient, ScriptMinMaxGradient& out);
// A missing script gradient becomes the default gradient (white, opaque).
void MinMaxGradientFromScript(const ScriptMinMaxGradient& value, MinMaxGradient& gradient);
