#pragma once
// The ".scalar" and ".minScalar" rows of a module's curve, for the modules' static row tables.
// Writing the scalar rebuilds the curve's optimized form (the scalar is folded into it); the
// minimum scalar is not part of that form and is written as it comes.
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

template<class Module, MinMaxCurve Module::*curve>
constexpr ParticlePropertyRow<Module> CurveScalarRow(const char* name)
{
    return ParticlePropertyRow<Module>{name, ParticlePropertyKind::kFloat,
        [](const Module& m) { return (m.*curve).GetScalar(); },
        [](Module& m, float v) { SetCurveScalarFromProperty(m.*curve, v); }};
}

template<class Module, MinMaxCurve Module::*curve>
constexpr ParticlePropertyRow<Module> CurveMinScalarRow(const char* name)
{
    return ParticlePropertyRow<Module>{name, ParticlePropertyKind::kFloat,
        [](const Module& m) { return (m.*curve).GetMinScalar(); },
        [](Module& m, float v) { (m.*curve).SetMinScalar(v); }};
}

template<class Module, bool Module::*field>
constexpr ParticlePropertyRow<Module> BoolFieldRow(const char* name)
{
    return ParticlePropertyRow<Module>{name, ParticlePropertyKind::kBool,
        [](const Module& m) { return PropertyValueFromBool(m.*field); },
        [](Module& m, float v) { m.*field = BoolFromPropertyValue(v); }};
}

template<class Module, float Module::*field>
constexpr ParticlePropertyRow<Module> FloatFieldRow(const char* name)
{
    return ParticlePropertyRow<Module>{name, ParticlePropertyKind::kFloat,
        [](const Module& m) { return m.*field; },
        [](Module& m, float v) { m.*field = v; }};
}

#define CURVE_PROPERTY_ROWS(Module, field, prefix)                          \
    CurveScalarRow<Module, &Module::field>(prefix "." #field ".scalar"),    \
        CurveMinScalarRow<Module, &Module::field>(prefix "." #field ".minScalar")
