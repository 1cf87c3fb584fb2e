// Component lookups by managed type: one matcher chosen per query from the requested class (an
// engine type, a script class or an interface), walked over the game object, its children or its
// parents, and the results handed to the script as managed objects.
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"

namespace component_queries
{
struct Matcher
{
    enum Kind
    {
        kEngineType,
        kScriptClass,
        kInterface,
    };
    Kind kind;
    const RTTI* type;
    ScriptingClassPtr klass;
    // The last script class asked about and the answer: a game object's behaviours often run the
    // same class, and each runtime query costs a thread-state switch.
    mutable ScriptingClassPtr lastClass = nullptr;
    mutable bool lastAnswer = false;

    bool ScriptClassMatches(ScriptingClassPtr scriptClass) const
    {
        if (scriptClass == klass)
            return true;
        if (scriptClass != lastClass)
        {
            lastClass = scriptClass;
            lastAnswer = IsScriptingSubclassOfIgnoringInterfaces(scriptClass, klass);
        }
        return lastAnswer;
    }

    bool Matches(GameObject& go, size_t index) const
    {
        const ComponentPair& entry = go.GetComponentContainerInternal()[index];
        if (kind == kScriptClass)
        {
            // Only behaviours carry a script class, and the entry's cached class index tells them
            // apart without looking the type up or calling into the behaviour.
            if (entry.typeIndex != int32_t(MonoBehaviour::GetTypeStatic()->runtimeTypeIndex))
                return false;
            const MonoScriptCache* cache = static_cast<MonoBehaviour*>(entry.component)->GetScriptCache();
            const ScriptingClassPtr scriptClass = cache != nullptr ? cache->klass : nullptr;
            return scriptClass != nullptr && ScriptClassMatches(scriptClass);
        }
        const RTTI* componentType = entry.GetType();
        if (kind == kEngineType)
            return componentType->IsDerivedFrom(type);
        Component* component = entry.component;
        const bool isScript = componentType == MonoBehaviour::GetTypeStatic();
        ScriptingClassPtr own = isScript ? static_cast<MonoBehaviour*>(component)->GetClass() : GetScriptingClassForTypeOrBase(componentType);
        return own != nullptr && IsScriptingSubclassOf(own, klass);
    }
};

Matcher ChooseMatcher(ScriptingClassPtr klass)
{
    const RTTI* type = GetMonoManager().GetTypeForScriptingClass(klass);
    if (type != nullptr)
        return Matcher { Matcher::kEngineType, type, klass };
    if (IsScriptingClassInterface(klass))
        return Matcher { Matcher::kInterface, nullptr, klass };
    return Matcher { Matcher::kScriptClass, nullptr, klass };
}

// The matcher of the system type asked about last on this thread, with its last subclass
// answer: scripts ask for the same type frame after frame, and every runtime query costs a
// thread-state switch. Loaded classes never change, so the answers hold until the class
// tables are rebuilt.
struct RecentMatcher
{
    const void* typeHandle = nullptr;
    uint32_t generation = 0;
    Matcher matcher {};
};
thread_local RecentMatcher t_RecentMatcher;

// Null for an unknown class. The caller gets its own copy: a query may run another on this
// thread (a wrapper's creation), which would replace the recent entry.
bool MatcherForSystemType(ScriptingSystemTypeObjectPtr type, Matcher& out)
{
    // The type's runtime handle, read in place: this runs on every query.
    const void* handle;
    std::memcpy(&handle, reinterpret_cast<const char*>(type) + kScriptingCachedPtrOffset, sizeof(handle));
    const uint32_t generation = ScriptingManager::GetClassTablesGeneration();
    RecentMatcher& recent = t_RecentMatcher;
    if (handle != nullptr && recent.typeHandle == handle && recent.generation == generation)
    {
        out = recent.matcher;
        return true;
    }
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(type);
    if (klass == nullptr)
        return false;
    out = ChooseMatcher(klass);
    recent = RecentMatcher { handle, generation, out };
    return true;
}

// Keeps the query's last subclass answer for the next query of the same type.
void RememberSubclassAnswer(const Matcher& used)
{
    RecentMatcher& recent = t_RecentMatcher;
    if (recent.matcher.klass == used.klass && used.lastClass != nullptr)
    {
        recent.matcher.lastClass = used.lastClass;
        recent.matcher.lastAnswer = used.lastAnswer;
    }
}

typedef dynamic_array<Component*> ComponentList;

// Answers whether to stop: a first match when only the first is wanted.
bool VisitOwnComponents(GameObject& go, const Matcher& matcher, Component** first, ComponentList* all)
{
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        if (!matcher.Matches(go, i))
            continue;
        if (first != nullptr)
        {
            *first = go.GetComponentPtrAtIndex(i);
            return true;
        }
        if (all->capacity() == 0)
            all->reserve(10);
        all->push_back(go.GetComponentPtrAtIndex(i));
    }
    return false;
}

bool VisitChildren(GameObject& go, bool includeInactive, const Matcher& matcher, Component** first, ComponentList* all)
{
    if (VisitOwnComponents(go, matcher, first, all))
        return true;
    Transform* transform = go.QueryTransform();
    if (transform == nullptr)
        return false;
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
    {
        GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        if (child == nullptr || (!includeInactive && !child->IsSelfActive()))
            continue;
        if (VisitChildren(*child, includeInactive, matcher, first, all))
            return true;
    }
    return false;
}

bool VisitParents(GameObject& go, bool includeInactive, const Matcher& matcher, Component** first, ComponentList* all)
{
    for (GameObject* level = &go; level != nullptr;)
    {
        if ((includeInactive || level->IsActive()) && VisitOwnComponents(*level, matcher, first, all))
            return true;
        Transform* transform = level->QueryTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        level = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return false;
}

void Search(const ComponentQuery& query, const Matcher& matcher, Component** first, ComponentList* all)
{
    GameObject& go = *query.gameObject;
    if (!query.recursive)
    {
        VisitOwnComponents(go, matcher, first, all);
        return;
    }
    if (query.searchParents == 0)
        VisitChildren(go, query.includeInactive, matcher, first, all);
    else if (query.searchParents == 1)
        VisitParents(go, query.includeInactive, matcher, first, all);
}

// A List<T>: the item array grows to fit exactly when too short; count and version follow.
void FillList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const ComponentList& found)
{
    const int32_t count = int32_t(found.size());
    ScriptingArrayPtr items = BeginScriptingListFill(list, elementClass, int32_t(sizeof(void*)), count);
    if (items == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(items, i, GetScriptingWrapper(found[i]));
    EndScriptingListFill(list, count);
}

ScriptingObjectPtr FirstBoundBehaviourOfClass(GameObject& go, ScriptingClassPtr klass)
{
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        if (go.GetComponentTypeAtIndex(i) != MonoBehaviour::GetTypeStatic())
            continue;
        ScriptingObjectPtr instance = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i))->GetInstance();
        if (instance != nullptr && IsScriptingSubclassOf(GetScriptingObjectClass(instance), klass))
            return instance;
    }
    return nullptr;
}
}

ScriptingObjectPtr QueryComponents(const ComponentQuery& query)
{
    using namespace component_queries;
    if (query.type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    Matcher matcher {};
    if (!MatcherForSystemType(query.type, matcher) || query.gameObject == nullptr)
        return nullptr;
    const ScriptingClassPtr klass = matcher.klass;
    if (query.returnFirst)
    {
        Component* first = nullptr;
        Search(query, matcher, &first, nullptr);
        RememberSubclassAnswer(matcher);
        return GetScriptingWrapper(first);
    }
    ComponentList found(kMemTempAlloc);
    Search(query, matcher, nullptr, &found);
    RememberSubclassAnswer(matcher);
    ScriptingClassPtr elementClass = query.typedResultArray ? klass : GetCoreScriptingClasses().Class(kCoreComponent);
    if (query.resultList != nullptr)
    {
        FillList(query.resultList, elementClass, found);
        return nullptr;
    }
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(void*), int32_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), GetScriptingWrapper(found[i]));
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

ScriptingObjectPtr FindComponentFastPath(GameObject& go, ScriptingSystemTypeObjectPtr type)
{
    using namespace component_queries;
    if (type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    Matcher matcher {};
    if (!MatcherForSystemType(type, matcher))
        return nullptr;
    if (matcher.kind == Matcher::kEngineType)
        return GetScriptingWrapper(go.QueryComponentByType(matcher.type));
    Component* first = nullptr;
    VisitOwnComponents(go, matcher, &first, nullptr);
    RememberSubclassAnswer(matcher);
    return GetScriptingWrapper(first);
}

ScriptingObjectPtr FindComponentByName(GameObject& go, const char* name)
{
    using namespace component_queries;
    if (name == nullptr)
        return nullptr;
    const RTTI* type = FindTypeByName(name);
    if (type != nullptr && type->IsDerivedFrom(Component::GetTypeStatic()))
        return GetScriptingWrapper(go.QueryComponentByType(type));
    ScriptingClassPtr klass = nullptr;
    if (MonoScript* script = GetMonoManager().FindScriptByClassName(core::string(name)))
        klass = script->GetClass();
    else if (name[0] != '\0')
    {
        for (size_t i = 0; i < go.GetComponentCount(); ++i)
        {
            if (go.GetComponentTypeAtIndex(i) != MonoBehaviour::GetTypeStatic())
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i));
            if (behaviour->GetClass() != nullptr && behaviour->GetScriptFullClassName() == name)
                klass = behaviour->GetClass();
        }
    }
    return klass != nullptr ? FirstBoundBehaviourOfClass(go, klass) : nullptr;
}
