#pragma once
// How animation curves reach values that are not plain serialized fields: a handler, registered
// per class and number, parses a curve's attribute path once, resolves it against the bound
// object, and then reads and writes values through the resolved attribute every frame.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class Object;
struct RTTI;

struct PropertyCurveBinding
{
    uint32_t attribute;
    bool isObjectReferenceCurve;
};

struct ResolvedCurve
{
    uint32_t attribute;
    Object* target;
};

class AnimatedPropertyHandler
{
public:
    virtual ~AnimatedPropertyHandler() = default;

    virtual float GetFloatValue(const ResolvedCurve& curve) = 0;
    virtual void SetFloatValue(const ResolvedCurve& curve, float value) = 0;
    virtual void SetObjectReferenceValue(const ResolvedCurve& curve, InstanceID value) = 0;
    virtual InstanceID GetObjectReferenceValue(const ResolvedCurve& curve) = 0;
    // False when the path is not one this handler animates.
    virtual bool ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding) = 0;
    // The resolved attribute and the type of the animated value.
    virtual const RTTI* ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute) = 0;
    // Display paths exist for authoring tools only; the player answers "".
    virtual const char* AttributeToDisplayPath(uint32_t) { return ""; }
    virtual const char* DisplayPathToAttribute(const char*) { return ""; }
};
