#pragma once
// A property binding table for classes whose animatable values are plain floats behind
// accessors: each entry pairs an attribute name (kept as its CRC-32) with a value type, a getter
// and a setter. Curves whose path is not in the table find no binding. The table holds at most
// kMaxGenericProperties entries; a class registers one table with the animation module.
#include <cstdint>
#include "Runtime/Animation/AnimatedPropertyHandler.h"

class GenericPropertyBinding : public AnimatedPropertyHandler
{
public:
    static constexpr int32_t kMaxGenericProperties = 16;
    typedef float (*Getter)(Object& target);
    typedef void (*Setter)(Object& target, float value);

    // False (with an error) when the table is full.
    bool AddProperty(const char* attributeName, const RTTI* valueType, Getter getter, Setter setter);
    int32_t GetPropertyCount() const { return m_Count; }

    float GetFloatValue(const ResolvedCurve& curve) override;
    void SetFloatValue(const ResolvedCurve& curve, float value) override;
    void SetObjectReferenceValue(const ResolvedCurve&, InstanceID) override {}
    InstanceID GetObjectReferenceValue(const ResolvedCurve&) override { return kInstanceIDNone; }
    bool ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding) override;
    const RTTI* ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute) override;

private:
    struct Property
    {
        uint32_t nameHash;
        const RTTI* valueType;
        Getter getter;
        Setter setter;
    };
    // The entry index of a name hash, or -1.
    int32_t FindProperty(uint32_t nameHash) const;

    Property m_Properties[kMaxGenericProperties] = {};
    int32_t m_Count = 0;
};
