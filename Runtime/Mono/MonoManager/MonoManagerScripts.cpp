/*
 * Keeps the MonoManager's set of known scripts as ascending instance ids rather than pointers, and
 * looks scripts up in it. InsertScript holds the order with a binary search and ignores
 * duplicates. Searches turn ids back into objects through ResolveScript, so an id that no longer
 * leads to a script is passed over until PurgeAndSortScripts drops it. The script cache methods
 * just forward to the global registry.
 */
#include <algorithm>
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
MonoScript* ResolveScript(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->Is<MonoScript>() ? static_cast<MonoScript*>(object) : nullptr;
}

// The first script of the set, in ascending id order, that the predicate accepts.
template<class Predicate>
MonoScript* FindFirstScript(const dynamic_array<int32_t>& scripts, Predicate accepts)
{
    // By index: resolving may load a script, which may insert into the set.
    for (size_t i = 0; i < scripts.size(); ++i)
        if (MonoScript* script = ResolveScript(scripts[i]); script != nullptr && accepts(*script))
            return script;
    return nullptr;
}
}

void MonoManager::InsertScript(MonoScript* script)
{
    InstanceID id = script != nullptr ? script->GetInstanceID() : kInstanceIDNone;
    int32_t* position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), id);
    if (position != m_Scripts.end() && *position == id)
        return;
    m_Scripts.insert(position, id);
}

MonoScript* MonoManager::FindScriptByClass(ScriptingClassPtr klass)
{
    return FindFirstScript(m_Scripts, [klass](MonoScript& script) { return script.GetClass() == klass; });
}

MonoScript* MonoManager::FindScriptByClassName(const core::string& name)
{
    // Splits at the last dot: "Game.UI.Panel" looks for class "Panel" in namespace "Game.UI". A
    // name without a dot matches in any namespace, and the lowest id wins.
    size_t dot = name.rfind('.');
    if (dot == core::string::npos)
        return FindFirstScript(m_Scripts, [&name](MonoScript& script) { return script.GetScriptClassName() == name; });
    core::string nameSpace(name, 0, dot);
    core::string className(name, dot + 1);
    return FindFirstScript(m_Scripts, [&](MonoScript& script) {
        return script.GetScriptClassName() == className && script.GetNameSpace() == nameSpace;
    });
}

void MonoManager::CollectLoadedScripts(dynamic_array<Object*>& out)
{
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        if (MonoScript* script = ResolveScript(m_Scripts[i]))
            out.push_back(script);
}

void MonoManager::PurgeAndSortScripts()
{
    // Collected apart, because resolving can insert into m_Scripts during the loop. Ascending
    // order must hold again afterwards for InsertScript's binary search.
    dynamic_array<int32_t> alive(kMemTempAlloc);
    for (size_t i = 0; i < m_Scripts.size(); ++i)
        if (ResolveScript(m_Scripts[i]) != nullptr)
            alive.push_back(m_Scripts[i]);
    m_Scripts.assign(alive.begin(), alive.end());
    std::sort(m_Scripts.begin(), m_Scripts.end());
}

MonoScriptCache* MonoManager::FindScriptCache(uint64_t key)
{
    // The leading :: picks the global registry function; without it the method would call itself.
    return ::FindScriptCache(key);
}

void MonoManager::RegisterScriptCache(MonoScriptCache* cache)
{
    ::RegisterScriptCache(cache);
}

void MonoManager::ReleaseScriptCacheIfUnused(uint64_t key)
{
    ::ReleaseScriptCacheIfUnused(key);
}
