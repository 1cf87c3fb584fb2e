/*
 * Macros that expand to ParticlePropertyRow initializers, so that a module's property table can
 * list a colour gradient or a curve in one line. Each row pairs a name with a getter and a setter
 * lambda that work directly on the module's field. Colour channels are assigned in place, while
 * curve values are written through functions.
 */
#pragma once
// The eight animated rows of a MinMaxGradient's two colours, "<prefix>.minColor.r" to
// "<prefix>.maxColor.a", shared by every module with a colour setting. Values are stored as
// written, without clamping.
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

// The name is joined from adjacent string literals, so prefix and which must be literals:
// "ColorModule.gradient", "minColor" and r give "ColorModule.gradient.minColor.r". On a non-const
// module the getter must return a reference, or the setter's assignment would not reach the stored
// colour.
#define GRADIENT_COLOR_ROW(Module, field, prefix, which, Getter, channel)                     \
    ParticlePropertyRow<Module>{prefix "." which "." #channel, ParticlePropertyKind::kFloat,       \
        [](const Module& m) { return m.field.Getter().channel; },                               \
        [](Module& m, float v) { m.field.Getter().channel = v; }}
// Ends without a comma, so the table that uses it supplies one. Adding or removing a row here
// changes the counts asserted beside the tables.
#define GRADIENT_COLOR_ROWS(Module, field, prefix)                                              \
    GRADIENT_COLOR_ROW(Module, field, prefix, "minColor", GetMinColor, r),                     \
    GRADIENT_COLOR_ROW(Module, field, prefix, "minColor", GetMinColor, g),                     \
    GRADIENT_COLOR_ROW(Module, field, prefix, "minColor", GetMinColor, b),                     \
    GRADIENT_COLOR_ROW(Module, field, prefix, "minColor", GetMinColor, a),                     \
    GRADIENT_COLOR_ROW(Module, field, prefix, "maxColor", GetMaxColor, r),                     \
    GRADIENT_COLOR_ROW(Module, field, prefix, "maxColor", GetMaxColor, g),                     \
    GRADIENT_COLOR_ROW(Module, field, prefix, "maxColor", GetMaxColor, b),                     \
    GRADIENT_COLOR_ROW(Module, field, prefix, "maxColor", GetMaxColor, a)

// A MinMaxCurve's two rows, "<name>.scalar" (the polynomial form rebuilt) and "<name>.minScalar".
#define MIN_MAX_CURVE_ROWS(Module, field, name)                                                 \
    ParticlePropertyRow<Module>{name ".scalar", ParticlePropertyKind::kFloat,                     \
        [](const Module& m) { return m.field.GetScalar(); },                                    \
        [](Module& m, float v) { SetCurveScalarFromProperty(m.field, v); }},                    \
    ParticlePropertyRow<Module>{name ".minScalar", ParticlePropertyKind::kFloat,                  \
        [](const Module& m) { return m.field.GetMinScalar(); },                                 \
        [](Module& m, float v) { m.field.SetMinScalar(v); }}
