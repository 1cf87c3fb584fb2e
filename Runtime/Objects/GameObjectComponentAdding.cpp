// Adding components: planning decides, without touching the game object, every class to create
// and refuses the whole addition on the first broken rule; creation then makes them in order.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/ComponentRelationTables.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include <cstdarg>
#include <cstring>

namespace
{
// A game object a generated prefab owns: hide flag 8 together with the persistent bit.
const uint32_t kGeneratedPrefabHideFlag = 8;

// Planning fills two of these: one in the order classes are discovered, one in the order they are
// to be created.
typedef dynamic_array<const RTTI*> ClassList;

// Callers that pass no error string still get the refusal through the return value. The text
// replaces what the string held, so several messages have to be joined by the caller.
void SetError(core::string* error, const core::string& text)
{
    if (error != nullptr)
        *error = text;
}

bool HasComponentDerivedFrom(const GameObject& go, const RTTI* type)
{
    return go.QueryComponentByType(type) != nullptr;
}

// Used on the planned classes: a requirement counts as met by a planned class derived from it, not
// just by the class itself.
bool ListHasDerivedFrom(const ClassList& list, const RTTI* type)
{
    for (const RTTI* t : list)
        if (t->IsDerivedFrom(type))
            return true;
    return false;
}

// The existing component that conflicts with the class, when the first entry derived from a
// conflict class holds one (an empty entry ends the scan without a conflict).
Component* FindConflictingComponent(const GameObject& go, const RTTI* type)
{
    ComponentClassSet conflicts = GetConflictingClasses(type);
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        const RTTI* entry = go.GetComponentTypeAtIndex(i);
        // An entry without a class cannot be compared and does not end the scan.
        if (entry == nullptr)
            continue;
        for (const RTTI* c : conflicts)
            if (entry->IsDerivedFrom(c))
                return go.GetComponentPtrAtIndex(i);
    }
    return nullptr;
}

// Works depth first: the class is checked, marked as planned, its missing requirements are planned
// the same way, and then it joins the creation list. If A requires B, planned becomes A, B and
// creation becomes B, A. On false both lists may be partly filled, so the caller must drop them.
bool PlanComponentAddition(GameObject& go, const RTTI* type, ClassList& creation, ClassList& planned, core::string* error)
{
    const char* name = type->className;
    const char* goName = go.GetName();
    if (go.IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!type->IsDerivedFrom(Component::GetTypeStatic()))
    {
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
        return false;
    }
    // Tested ahead of CanAddAnotherComponent, which also fails on a conflict but cannot tell which
    // component is to blame. A refusal further down therefore means that the class is already
    // present and may not be repeated.
    if (Component* existing = FindConflictingComponent(go, type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                     name, goName, existing->GetType()->className));
        return false;
    }
    // Classes planned earlier in this addition are not on the game object yet, so the scan of its
    // components cannot find them.
    for (const RTTI* p : planned)
        for (const RTTI* c : GetConflictingClasses(type))
            if (p->IsDerivedFrom(c))
            {
                SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!", name, goName, c->className));
                return false;
            }
    if (!CanAddAnotherComponent(go, type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!", name, goName));
        return false;
    }
    if (go.IsPersistent() && (go.GetHideFlags() & kGeneratedPrefabHideFlag) != 0)
    {
        SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.", name, goName));
        return false;
    }
    // For a required class this case is caught before the recursion, where the message can list
    // the concrete choices. Here it answers for the class that was asked for.
    if (type->isAbstract)
    {
        SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.", name, name));
        return false;
    }
    // Planned before its requirements are visited, so that mutual requirements end.
    planned.push_back(type);
    for (const RTTI* required : GetRequiredClasses(type))
    {
        // A derived class satisfies the requirement, whether it is already attached or just
        // planned. Because the requiring class is in the planned list, A requiring B and B
        // requiring A stops here on the way back to A.
        if (HasComponentDerivedFrom(go, required) || ListHasDerivedFrom(planned, required))
            continue;
        if (!CheckRequiredClassInstantiable(go, required, error) || !PlanComponentAddition(go, required, creation, planned, error))
            return false;
    }
    // Added after the requirements, so each class is created when what it needs is already
    // attached, and the requested class comes last.
    creation.push_back(type);
    return true;
}

// The class must derive from Component, since the result is cast without a check. May return null,
// which callers test for.
Component* ProduceComponent(const RTTI* type)
{
    Object* o = Object::Produce(Component::GetTypeStatic(), type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
    return static_cast<Component*>(o);
}

// The component must already be listed: the message goes through the game object's list, so the
// new component receives it too if its class handles it.
void SendDidAddComponent(GameObject& go, Component& added)
{
    MessageData data(Component::GetTypeStatic(), static_cast<void*>(&added));
    go.SendMessageAny(kOnDidAddComponent, data);
}

// Resets the component once while it is detached and again after it is listed, then announces and
// awakens it. Null means that nothing was attached.
Component* CreateAndAttachComponent(GameObject& go, const RTTI* type, core::string* error)
{
    if (type == nullptr)
        return nullptr;
    // Compares the exact class, so a RectTransform added to a game object with a plain Transform
    // passes and replaces it below.
    if (type == Transform::GetTypeStatic() && go.QueryComponentExactType(type) != nullptr)
    {
        SetError(error, FormatString("Can't add a %s component because one is already added.", type->className));
        return nullptr;
    }
    Component* component = ProduceComponent(type);
    if (component == nullptr)
    {
        SetError(error, FormatString("Failure to create component of type '%s' (0x%08X)", type->className, uint32_t(type->persistentTypeID)));
        return nullptr;
    }
    component->Reset();
    if (type->IsDerivedFrom(Transform::GetTypeStatic()))
    {
        Transform* transform = static_cast<Transform*>(component);
        if (go.QueryTransform() == nullptr)
        {
            // Goes to the front, not the end, because the Transform belongs at index 0 of the
            // list.
            go.InsertComponentAtFront(transform);
            transform->Reset();
            transform->SmartReset();
        }
        else
        {
            // The old Transform is destroyed here, so pointers to it must not be used afterwards.
            go.ReplaceTransform(transform);
            transform->ResetAfterReplacement();
        }
    }
    else
    {
        go.AppendComponent(component);
        component->Reset();
        component->SmartReset();
    }
    // Sent before the awake call below. The component is still used after the handlers return, so
    // they must not destroy it.
    SendDidAddComponent(go, *component);
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}
}

bool CanAddAnotherComponent(GameObject& go, const RTTI* type)
{
    if (type == nullptr)
        return false;
    // An attached class derived from the given one counts as a repeat; an attached base class does
    // not.
    if (HasComponentDerivedFrom(go, type) && !AllowsSeveralPerGameObject(type))
        return false;
    return FindConflictingComponent(go, type) == nullptr;
}

// Concrete classes pass at once. An abstract one cannot be created to meet a requirement, so the
// user has to choose; the message offers the derived classes, for example "'A' or 'B'".
bool CheckRequiredClassInstantiable(GameObject& go, const RTTI* type, core::string* error)
{
    if (!type->isAbstract)
        return true;
    if (error != nullptr)
    {
        dynamic_array<const RTTI*, 16> derived(kMemTempAlloc);
        TypeManager::Get()->FindAllDerivedTypes(type, derived, true);
        core::string list;
        for (const RTTI* d : derived)
        {
            if (!list.empty())
                list += " or ";
            list += FormatString("'%s'", d->className);
        }
        *error = FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.", list.c_str(), go.GetName());
    }
    return false;
}

// Returns the component of the requested class, which is last in the creation list, or null if
// planning refused or that last creation failed. A refusal by planning overwrites the error text,
// while creation failures are appended to it, so pass an empty string. The text can be filled even
// when a component is returned, if a requirement could not be created.
Component* AddComponentWithRequirements(GameObject& go, const RTTI* type, core::string* error)
{
    if (type == nullptr)
        return nullptr;
    ClassList creation(kMemTempAlloc);
    ClassList planned(kMemTempAlloc);
    if (!PlanComponentAddition(go, type, creation, planned, error) || creation.empty())
        return nullptr;
    // Creation is not transactional: what was created before a failure stays.
    Component* last = nullptr;
    for (const RTTI* t : creation)
    {
        // A fresh string for each class, because a failure replaces the text it is given;
        // appending it keeps earlier messages.
        core::string message;
        last = CreateAndAttachComponent(go, t, error != nullptr ? &message : nullptr);
        if (error != nullptr && !message.empty())
            *error += message;
    }
    return last;
}

Component* AddComponentByName(GameObject& go, const char* name, core::string* error)
{
    // A missing name names no class; it is refused like any unknown one.
    if (name == nullptr)
        name = "";
    const char* kPrefix = "TovanEngine.";
    // The prefix is optional: "TovanEngine.Foo" and "Foo" look up the same class. Error messages
    // below show the name without it.
    if (std::strncmp(name, kPrefix, std::strlen(kPrefix)) == 0)
        name += std::strlen(kPrefix);
    const RTTI* type = FindTypeByName(name);
    if (type != nullptr && type->IsDerivedFrom(Component::GetTypeStatic()))
        return AddComponentWithRequirements(go, type, error);
    // Script classes by name need the scripting runtime, which this layer does not reach.
    if (type != nullptr)
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
    else
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", name));
    return nullptr;
}

// The names must end with a null pointer, or va_arg reads past the arguments. A name that fails is
// logged and the following ones are still tried; a null first name adds nothing.
static void AddComponentsByNamesVA(GameObject& go, const char* first, va_list names)
{
    core::string error;
    for (const char* name = first; name != nullptr; name = va_arg(names, const char*))
    {
        // Creation failures append to the string, so text from the previous name would otherwise
        // be logged again.
        error.clear();
        if (AddComponentByName(go, name, &error) == nullptr)
            ErrorString(error.c_str());
    }
}

void AddComponentsByNames(GameObject& go, const char* first, ...)
{
    va_list names;
    va_start(names, first);
    AddComponentsByNamesVA(go, first, names);
    va_end(names);
}

// Skips planning: no conflict, repeat or requirement checks, and no message to the other
// components. A Transform made this way is appended at the end; EnsureSingleTransform relies on
// this and moves it to the front itself.
Component* AttachNewComponentUnchecked(GameObject& go, const RTTI* type)
{
    Component* component = ProduceComponent(type);
    if (component == nullptr)
        return nullptr;
    component->Reset();
    go.AppendComponent(component);
    component->Reset();
    component->SmartReset();
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

// Counts derived classes as well and skips entries without a class.
int32_t CountComponentsOfClass(const GameObject& go, const RTTI* type)
{
    int32_t count = 0;
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        const RTTI* t = go.GetComponentTypeAtIndex(i);
        if (t != nullptr && t->IsDerivedFrom(type))
            ++count;
    }
    return count;
}

// Creation needs the list walker above; it lives with the rest of creation in GameObjectUtility.cpp.
void AddComponentsByNamesList(GameObject& go, const char* first, va_list names)
{
    // The caller keeps ownership of the va_list: it starts and ends it, and must not read further
    // names from it after this call.
    AddComponentsByNamesVA(go, first, names);
}
