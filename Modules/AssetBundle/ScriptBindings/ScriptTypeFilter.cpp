/*
 * Decides whether an asset fits the managed type a script asked for, by resolving that type to its
 * class once and comparing with it the class found for a stored native type or a live object's
 * wrapper.
 */
#include "Modules/AssetBundle/ScriptBindings/ScriptTypeFilter.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"

ScriptTypeFilter::ScriptTypeFilter(ScriptingSystemTypeObjectPtr type)
    : m_Class(type != nullptr ? GetScriptingClassFromSystemType(type) : nullptr)
{
    if (type != nullptr)
        m_TypeObject.AcquireStrong(type);
}

ScriptTypeFilter::~ScriptTypeFilter() { m_TypeObject.Release(); }

bool ScriptTypeFilter::Matches(ScriptingClassPtr klass) const
{
    // A filter built from a null type has no class and therefore matches nothing.
    return klass != nullptr && m_Class != nullptr && (klass == m_Class || IsScriptingSubclassOf(klass, m_Class));
}

bool ScriptTypeFilter::MatchesStoredType(const RTTI& type) const { return Matches(GetScriptingClassForType(&type)); }

bool ScriptTypeFilter::MatchesObject(Object& object) const
{
    ScriptingObjectPtr wrapper = GetScriptingWrapper(&object);
    return wrapper != nullptr && Matches(GetScriptingObjectClass(wrapper));
}
