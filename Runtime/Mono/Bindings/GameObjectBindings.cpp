// Script entries of GameObject beyond component queries, messages and creation: primitives,
// tags, layers, activity, the static flag, lookups by tag and path, and adding components.
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectNatives.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/PrimitiveObjects.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

namespace gameobject_bindings
{
// Why a lookup gave no id. Both failures return -1, so the reason travels separately and lets the
// finds raise a different exception for each.
enum TagCheck
{
    kTagKnown,
    kTagNullOrEmpty,
    kTagUndefined,
};

// The tag id of a name without logging: -1 with the reason when there is none.
int32_t LookUpTag(const char* name, TagCheck& check)
{
    check = kTagKnown;
    // A null script string arrives as empty text too, so this one test covers both cases named in
    // the exception message.
    if (name[0] == '\0')
    {
        check = kTagNullOrEmpty;
        return -1;
    }
    TagManager* tags = GetTagManager();
    // Without a tag manager the id stays -1, and the name is then reported as undefined.
    int32_t tag = tags != nullptr ? tags->NameToTag(core::string(name)) : -1;
    if (tag == -1)
        check = kTagUndefined;
    return tag;
}

// The finds raise for a tag they cannot search by; the text is gone by then, so the undefined
// name is copied into the message buffer first.
struct CheckedTag
{
    // The id is meaningful only while check is kTagKnown; in the other two states it is -1.
    int32_t tag = -1;
    TagCheck check = kTagKnown;
    // Holds 255 characters and the terminator; snprintf cuts a longer tag name, which shortens
    // only the text of the error.
    char name[256] = {};
};

// The converted text is destroyed on return and the result holds plain values only, so the caller
// can raise without the text's destructor still pending.
CheckedTag CheckTag(ScriptingStringPtr tagName)
{
    CheckedTag result;
    ScriptingStringArgumentText text(tagName);
    result.tag = LookUpTag(text.c_str(), result.check);
    snprintf(result.name, sizeof(result.name), "%s", text.c_str());
    return result;
}

// Has to run before the id is used: a failed lookup leaves -1, which the finds would otherwise
// cast to 4294967295 and compare with real tags. For a known tag it does nothing.
void RaiseForTag(const CheckedTag& checked)
{
    if (checked.check == kTagNullOrEmpty)
        RaiseArgumentException("Tag: tag name is null or empty.");
    if (checked.check == kTagUndefined)
        RaiseTovanException("Tag: %s is not defined.", checked.name);
}

// Visits the owner of each node in the tagged list, skipping nodes without one. The visitor cannot
// stop the walk, and it must not unlink the node it is given, because the next pointer is read
// from that node after the visit.
template<class Visit>
void ForEachTagged(Visit visit)
{
    GameObjectManager* manager = GetGameObjectManager();
    if (manager == nullptr)
        return;
    GameObjectListNode& head = manager->taggedNodes;
    // The list is circular and its head is a marker, not an entry: the walk ends on coming back to
    // the head, and an empty list, whose head points to itself, ends at once.
    for (GameObjectListNode* n = head.next; n != &head; n = n->next)
        if (n->owner != nullptr)
            visit(*n->owner);
}

ScriptingObjectPtr GameObject_CreatePrimitive(int32_t kind)
{
    return GetScriptingWrapper(CreatePrimitive(kind));
}

ScriptingObjectPtr GameObject_FindGameObjectWithTag(ScriptingStringPtr tagName)
{
    CheckedTag checked = CheckTag(tagName);
    RaiseForTag(checked);
    GameObject* found = nullptr;
    ForEachTagged([&](GameObject& go) {
        // The walk runs on after a hit, so the null test is what keeps the first match instead of
        // the last.
        if (found == nullptr && go.GetTag() == uint32_t(checked.tag))
            found = &go;
    });
    return GetScriptingWrapper(found);
}

ScriptingArrayPtr GameObject_FindGameObjectsWithTag(ScriptingStringPtr tagName)
{
    CheckedTag checked = CheckTag(tagName);
    RaiseForTag(checked);
    ScriptingArrayPtr array = nullptr;
    {
        // Matches are gathered first because the script array needs its length when it is created.
        // The inner scope gives the temporary memory back before the function returns.
        dynamic_array<GameObject*> found(kMemTempAlloc);
        ForEachTagged([&](GameObject& go) {
            if (go.GetTag() == uint32_t(checked.tag))
                found.push_back(&go);
        });
        // The elements are object references, hence the pointer size. Without a match the count is
        // 0 and the loop below stores nothing.
        array = CreateScriptingArray(GetScriptingClassForType(GameObject::GetTypeStatic()), sizeof(void*), int32_t(found.size()));
        for (size_t i = 0; i < found.size(); ++i)
            SetScriptingArrayObjectElement(array, int32_t(i), GetScriptingWrapper(found[i]));
    }
    return array;
}

// A path whose first part names an active game object of either list, then children below it;
// a leading "/" asks for a root.
GameObject* FindGameObjectByPath(const char* path)
{
    GameObjectManager* manager = GetGameObjectManager();
    if (manager == nullptr || path[0] == '\0')
        return nullptr;
    // For "/Root/Arm/Hand", rootOnly is true, first points at "Root/Arm/Hand", slash at
    // "/Arm/Hand" and firstLength is 4; the remainder searched below the match is "Arm/Hand". For
    // plain "Root" slash is null, and the length is that of the whole name.
    bool rootOnly = path[0] == '/';
    const char* first = rootOnly ? path + 1 : path;
    const char* slash = strchr(first, '/');
    size_t firstLength = slash != nullptr ? size_t(slash - first) : strlen(first);
    // The tagged list is searched first, so when a tagged and an untagged object both fit the
    // path, the tagged one is returned.
    GameObjectListNode* lists[2] = { &manager->taggedNodes, &manager->untaggedNodes };
    for (GameObjectListNode* head : lists)
    {
        for (GameObjectListNode* n = head->next; n != head; n = n->next)
        {
            GameObject* go = n->owner;
            // Only the starting object is tested for being active here; the objects below it are
            // left to FindByPath.
            if (go == nullptr || !go->IsActive())
                continue;
            const char* name = go->GetName();
            // The first part is not terminated where the slash stands, so the lengths are compared
            // as well: with strncmp alone, an object named "Root2" would match the four characters
            // of "Root/Arm".
            if (strlen(name) != firstLength || strncmp(name, first, firstLength) != 0)
                continue;
            Transform* transform = go->QueryTransform();
            // With a leading slash, an object that has a parent is passed over even when its name
            // fits, and the search goes on to the next one.
            if (transform == nullptr || (rootOnly && transform->GetParent() != nullptr))
                continue;
            if (slash == nullptr)
                return go;
            // A miss below this object does not end the search: another object of the same name
            // may have the wanted child. With two objects "Root" and only the second holding
            // "Arm", "Root/Arm" is still found.
            if (Transform* found = transform->FindByPath(slash + 1, true))
                return found->GetGameObjectPtr();
        }
    }
    return nullptr;
}

ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
{
    // Kept outside the inner scope so that the converted text is already released when the wrapper
    // is fetched.
    GameObject* found = nullptr;
    {
        ScriptingStringArgumentText text(name);
        found = FindGameObjectByPath(text.c_str());
    }
    return GetScriptingWrapper(found);
}

// The tag is converted and looked up before the receiver is resolved; its errors are only logged.
bool GameObject_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tagName)
{
    int32_t tag = -1;
    {
        ScriptingStringArgumentText text(tagName);
        // The receiver's native pointer only gives the log message its context here; the real
        // check of the receiver is BoundSelf below, after the text has been released.
        tag = TagFromNameOrLog(text.c_str(), static_cast<Object*>(GetWrapperNativePtr(self)));
    }
    GameObject& go = BoundSelf<GameObject>(self);
    // The test for -1 has to come first, since the cast would turn it into 4294967295. An unknown
    // tag therefore compares as false and does not raise.
    return tag != -1 && go.GetTag() == uint32_t(tag);
}

ScriptingStringPtr GameObject_get_tag(ScriptingObjectPtr self)
{
    GameObject& go = BoundSelf<GameObject>(self);
    // A null result stands for failure: no tag manager, or an id with an empty name. The exception
    // is raised only after the inner scope has destroyed the name string.
    ScriptingStringPtr result = nullptr;
    {
        TagManager* tags = GetTagManager();
        core::string name = tags != nullptr ? tags->TagToName(go.GetTag()) : core::string();
        if (!name.empty())
            result = CreateScriptingString(name.c_str());
    }
    if (result == nullptr)
        RaiseTovanException("GameObject has undefined tag!");
    return result;
}

void GameObject_set_tag(ScriptingObjectPtr self, ScriptingStringPtr tagName)
{
    int32_t tag = -1;
    {
        ScriptingStringArgumentText text(tagName);
        tag = TagFromNameOrLog(text.c_str(), static_cast<Object*>(GetWrapperNativePtr(self)));
    }
    GameObject& go = BoundSelf<GameObject>(self);
    // An unknown tag has been logged by now and leaves the object's present tag as it was. A valid
    // id is narrowed to the 16 bits that SetTag is given.
    if (tag != -1)
        go.SetTag(uint16_t(tag));
}

int32_t GameObject_get_layer(ScriptingObjectPtr self) { return int32_t(BoundSelf<GameObject>(self).GetLayer()); }
void GameObject_set_layer(ScriptingObjectPtr self, int32_t layer) { BoundSelf<GameObject>(self).SetLayer(layer); }
bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self) { return BoundSelf<GameObject>(self).IsActive(); }
bool GameObject_get_activeSelf(ScriptingObjectPtr self) { return BoundSelf<GameObject>(self).IsSelfActive(); }
void GameObject_SetActive(ScriptingObjectPtr self, bool active) { BoundSelf<GameObject>(self).SetActive(active); }
void GameObject_SetActiveRecursively(ScriptingObjectPtr self, bool active) { BoundSelf<GameObject>(self).SetActiveRecursively(active); }
// The player has no static objects: setting the flag only checks the receiver.
bool GameObject_get_isStatic(ScriptingObjectPtr self) { return BoundSelf<GameObject>(self).IsStatic(); }
bool GameObject_get_isStaticBatchable(ScriptingObjectPtr self) { return BoundSelf<GameObject>(self).IsStaticBatchable(); }
void GameObject_set_isStatic(ScriptingObjectPtr self, bool) { BoundSelf<GameObject>(self); }

// Relies on the transform being the component at index 0, whose type is not checked here. An
// object without components passes null on to the wrapper lookup.
ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
{
    GameObject& go = BoundSelf<GameObject>(self);
    return GetScriptingWrapper(go.GetComponentCount() != 0 ? go.GetComponentPtrAtIndex(0) : nullptr);
}

// The receiver is resolved while the arguments are being built, so a bad one is dealt with before
// any component is added.
ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type)
{
    return static_cast<ScriptingObjectPtr>(AddComponentWithTypeNative(BoundSelf<GameObject>(self), type));
}

// A null class name arrives as empty text, which no class has: refused and logged, never read.
ScriptingObjectPtr GameObject_AddComponentInternal(ScriptingObjectPtr self, ScriptingStringPtr className)
{
    ScriptingObjectPtr result = nullptr;
    // Fetched without BoundSelf, so a missing receiver does not raise at this point; the null case
    // is carried to the end of the function instead.
    GameObject* go = static_cast<GameObject*>(GetWrapperNativePtr(self));
    if (go != nullptr)
    {
        ScriptingStringArgumentText text(className);
        result = static_cast<ScriptingObjectPtr>(AddComponentByNameNative(*go, text.c_str()));
    }
    // Raised only here, after the scope that holds the converted class name. With a null receiver
    // the name is not even converted.
    if (go == nullptr)
        RaiseNullException();
    return result;
}

// The cast to a plain pointer drops the signature, so a native whose parameters no longer agree
// with the managed declaration still compiles. Change both sides together.
#define GAMEOBJECT_CALL(name, function) { "TovanEngine.GameObject::" name, reinterpret_cast<const void*>(function) }
// Registration stops at the null entry, so it has to stay last. "get_active" and "set_active"
// share the natives of "get_activeInHierarchy" and "SetActive": the getter asks IsActive, not
// IsSelfActive, and may not return the value just set.
const InternalCallEntry kGameObjectCalls[] = {
    GAMEOBJECT_CALL("CreatePrimitive", GameObject_CreatePrimitive),
    GAMEOBJECT_CALL("FindGameObjectWithTag", GameObject_FindGameObjectWithTag),
    GAMEOBJECT_CALL("FindGameObjectsWithTag", GameObject_FindGameObjectsWithTag),
    GAMEOBJECT_CALL("Find", GameObject_Find),
    GAMEOBJECT_CALL("CompareTag", GameObject_CompareTag),
    GAMEOBJECT_CALL("get_tag", GameObject_get_tag),
    GAMEOBJECT_CALL("set_tag", GameObject_set_tag),
    GAMEOBJECT_CALL("get_layer", GameObject_get_layer),
    GAMEOBJECT_CALL("set_layer", GameObject_set_layer),
    GAMEOBJECT_CALL("get_active", GameObject_get_activeInHierarchy),
    GAMEOBJECT_CALL("set_active", GameObject_SetActive),
    GAMEOBJECT_CALL("get_activeSelf", GameObject_get_activeSelf),
    GAMEOBJECT_CALL("get_activeInHierarchy", GameObject_get_activeInHierarchy),
    GAMEOBJECT_CALL("SetActive", GameObject_SetActive),
    GAMEOBJECT_CALL("SetActiveRecursively", GameObject_SetActiveRecursively),
    GAMEOBJECT_CALL("get_isStatic", GameObject_get_isStatic),
    GAMEOBJECT_CALL("set_isStatic", GameObject_set_isStatic),
    GAMEOBJECT_CALL("get_isStaticBatchable", GameObject_get_isStaticBatchable),
    GAMEOBJECT_CALL("get_transform", GameObject_get_transform),
    GAMEOBJECT_CALL("Internal_AddComponentWithType", GameObject_Internal_AddComponentWithType),
    GAMEOBJECT_CALL("AddComponentInternal", GameObject_AddComponentInternal),
    { nullptr, nullptr },
};
#undef GAMEOBJECT_CALL
}

void RegisterGameObjectBindings()
{
    RegisterInternalCallBlock(gameobject_bindings::kGameObjectCalls);
}
