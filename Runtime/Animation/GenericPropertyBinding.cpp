/*
 * Matches curves to float accessors in two steps, first by name hash and then by position.
 * ParseAttribute and ResolveAttribute search the table for the hash, and the value calls then go
 * straight to the entry by its index. Entries are only appended, so an index once resolved keeps
 * meaning the same property.
 */
#include "Runtime/Animation/GenericPropertyBinding.h"
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"

bool GenericPropertyBinding::AddProperty(const char* attributeName, const RTTI* valueType, Getter getter, Setter setter)
{
    if (m_Count >= kMaxGenericProperties)
    {
        ErrorStringFormat("Animation binding table is full: '%s' is not added", attributeName);
        return false;
    }
    // The name itself is not kept, so later lookups must hash the same spelling in the same way.
    m_Properties[m_Count++] = Property{ComputeCRC32(attributeName, std::strlen(attributeName)), valueType, getter, setter};
    return true;
}

int32_t GenericPropertyBinding::FindProperty(uint32_t nameHash) const
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        if (m_Properties[i].nameHash == nameHash)
            return i;
    }
    return -1;
}

bool GenericPropertyBinding::ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding)
{
    if (isObjectReferenceCurve)
        return false;
    const uint32_t hash = ComputeCRC32(attributePath, std::strlen(attributePath));
    if (FindProperty(hash) < 0)
        return false;
    binding.attribute = hash;
    binding.isObjectReferenceCurve = false;
    return true;
}

// For an unknown hash the result is null and resolvedAttribute keeps its old value.
const RTTI* GenericPropertyBinding::ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute)
{
    const int32_t index = FindProperty(binding.attribute);
    if (index < 0)
        return nullptr;
    resolvedAttribute = uint32_t(index);
    return m_Properties[index].valueType;
}

float GenericPropertyBinding::GetFloatValue(const ResolvedCurve& curve)
{
    // The index is compared unsigned, so one test covers both ends of the table.
    if (curve.target == nullptr || curve.attribute >= uint32_t(m_Count))
        return 0.0f;
    return m_Properties[curve.attribute].getter(*curve.target);
}

void GenericPropertyBinding::SetFloatValue(const ResolvedCurve& curve, float value)
{
    if (curve.target != nullptr && curve.attribute < uint32_t(m_Count))
        m_Properties[curve.attribute].setter(*curve.target, value);
}
