// Creating game objects by component class names, tags, component queries over the tree, and
// the descriptions of objects that messages use.
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
// The tag a game object must carry for FindMainCamera to consider its camera.
const uint16_t kMainCameraTag = 5;

// Hide flags and name are set before the awake call, so they are already in place when it runs.
// The game object is not activated here; that is left to the callers. hideFlags is ignored unless
// setHideFlags is true.
GameObject* NewGameObject(const char* name, uint32_t hideFlags, bool setHideFlags)
{
    GameObject* go = NewObject<GameObject>(kMemBaseObject);
    if (go == nullptr)
        return nullptr;
    if (setHideFlags)
        go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name);
    go->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return go;
}

// Visits the tagged list from its oldest entry.
template<class Visit>
GameObject* FindInTaggedList(Visit visit)
{
    GameObjectManager* manager = GetGameObjectManager();
    if (manager == nullptr)
        return nullptr;
    // The list is circular and its head is only a marker: the walk ends on coming back to it, and
    // an empty list ends at once. The next link is read after the visit, so a visitor must not
    // unlink the node it is given.
    GameObjectListNode& head = manager->taggedNodes;
    for (GameObjectListNode* n = head.next; n != &head; n = n->next)
        if (n->owner != nullptr && visit(*n->owner))
            return n->owner;
    return nullptr;
}

// Matches the type itself and the classes derived from it, and keeps the order of the component
// list.
void AppendDerived(GameObject& go, const RTTI* type, dynamic_array<Component*, 16>& out)
{
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
    {
        const RTTI* t = go.GetComponentTypeAtIndex(i);
        if (t != nullptr && t->IsDerivedFrom(type))
            out.push_back(go.GetComponentPtrAtIndex(i));
    }
}

// Depth first, children in order, without recursion.
template<class Visit>
void WalkSubtree(GameObject& root, Visit visit)
{
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        GameObject* go = pending.back();
        pending.pop_back();
        // A visitor that returns false cuts off the whole branch below this game object, not just
        // the object itself.
        if (!visit(*go))
            continue;
        Transform* t = go->QueryTransform();
        if (t == nullptr)
            continue;
        // Children are pushed last to first because the stack hands back the newest entry first.
        // For children B and C, C is pushed and then B, so B and all its descendants are visited
        // before C.
        for (size_t i = t->GetChildrenCount(); i-- > 0;)
            if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                pending.push_back(child);
    }
}
}

// The class names form a variable argument list that ends with nullptr, as in "Transform",
// nullptr. The game object is activated first, so its components join one that is already active.
GameObject* CreateGameObject(const char* name, const char* firstComponent, ...)
{
    GameObject* go = NewGameObject(name, 0, false);
    if (go == nullptr)
        return nullptr;
    go->Activate();
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNamesList(*go, firstComponent, names);
    va_end(names);
    return go;
}

GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* firstComponent, ...)
{
    GameObject* go = NewGameObject(name, hideFlags, true);
    if (go == nullptr)
        return nullptr;
    // When activate is false, the components are added to a game object that is still inactive.
    if (activate)
        go->Activate();
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNamesList(*go, firstComponent, names);
    va_end(names);
    return go;
}

void ResetAndAwakeFromLoad(Object& object)
{
    object.Reset();
    object.SmartReset();
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Returns -1 on failure, after logging the reason against context. Callers must test for it before
// using FindGameObjectWithTagValue, whose unsigned parameter would turn -1 into 4294967295.
int32_t TagFromNameOrLog(const char* name, const Object* context)
{
    InstanceID id = context != nullptr ? context->GetInstanceID() : kInstanceIDNone;
    if (name == nullptr || name[0] == '\0')
    {
        ErrorStringObject("Tag: tag name is null or empty.", id);
        return -1;
    }
    TagManager* tags = GetTagManager();
    // Without a tag manager every name counts as undefined and gives the same message.
    int32_t tag = tags != nullptr ? tags->NameToTag(core::string(name)) : -1;
    if (tag == -1)
        ErrorStringObject(FormatString("Tag: %s is not defined.", name).c_str(), id);
    return tag;
}

GameObject* FindGameObjectWithTagValue(uint32_t tag)
{
    // Tag 0 finds nothing, and the list is not searched for it.
    if (tag == 0)
        return nullptr;
    return FindInTaggedList([tag](GameObject& go) { return go.GetTag() == tag; });
}

Component* FindMainCamera()
{
    const RTTI* cameraType = FindTypeByName("Camera");
    if (cameraType == nullptr)
        return nullptr;
    // The list search returns a game object, so the camera component is carried out through this
    // variable instead. A tagged object whose camera is absent or disabled does not end the
    // search; the next one is tried.
    Component* found = nullptr;
    FindInTaggedList([&](GameObject& go) {
        if (go.GetTag() != kMainCameraTag)
            return false;
        Component* camera = go.QueryComponentByType(cameraType);
        if (camera == nullptr || !camera->GetEnabled())
            return false;
        found = camera;
        return true;
    });
    return found;
}

void GetComponentsInChildren(GameObject& go, bool includeInactive, const RTTI* type, dynamic_array<Component*, 16>& out)
{
    WalkSubtree(go, [&](GameObject& g) {
        // An inactive game object hides its whole branch, so an inactive root adds nothing to out.
        if (!includeInactive && !g.IsActive())
            return false;
        AppendDerived(g, type, out);
        return true;
    });
}

// Gives the same result as GetComponentsInChildren with includeInactive set. Both append to out
// without clearing it first.
void CollectComponentsInChildren(GameObject& go, const RTTI* type, dynamic_array<Component*, 16>& out)
{
    WalkSubtree(go, [&](GameObject& g) {
        AppendDerived(g, type, out);
        return true;
    });
}

// The search starts at go itself and moves upwards, so the nearest match wins, whether or not its
// game object is active. It follows transforms, so a go without one yields null.
Component* GetComponentInParent(GameObject& go, const RTTI* type)
{
    for (Transform* t = go.QueryTransform(); t != nullptr; t = t->GetParent())
        if (GameObject* g = t->GetGameObjectPtr())
            if (Component* c = g->QueryComponentByType(type))
                return c;
    return nullptr;
}

Transform* GetTransformOfObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object)->QueryTransform();
    if (object->Is<Component>())
        if (GameObject* go = static_cast<Component*>(object)->GetGameObjectPtr())
            return go->QueryTransform();
    return nullptr;
}

void BroadcastMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // Ids are gathered first and looked up again one by one, because a message handler may destroy
    // game objects that are still waiting. Game objects created during the broadcast are not in
    // the list and get no message. Activity is tested just before each send, so earlier handlers
    // can change who receives it.
    dynamic_array<InstanceID, 16> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(GameObject::GetTypeStatic(), ids);
    for (InstanceID id : ids)
    {
        Object* o = FindObjectInIdMap(id);
        if (o != nullptr && o->Is<GameObject>() && static_cast<GameObject*>(o)->IsActive())
            static_cast<GameObject*>(o)->SendMessageAny(message, data);
    }
}

core::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    // Script classes' full names need the scripting runtime; engine classes use their own name.
    return FormatString("%s (TovanEngine.%s)", object->GetName(), object->GetType()->className);
}

core::string GetSceneHierarchyPath(Object* object)
{
    core::string path;
    if (object == nullptr || !(object->Is<GameObject>() || object->Is<Component>()))
        return path;
    // The path is built from the object upwards, each parent's name going in front: "C", then
    // "B/C", then "A/B/C".
    for (Transform* t = GetTransformOfObject(object); t != nullptr; t = t->GetParent())
        path = path.empty() ? core::string(t->GetName()) : core::string(t->GetName()) + "/" + path;
    return path;
}

core::string GetSceneHierarchyPathText(Object* object)
{
    core::string path = GetSceneHierarchyPath(object);
    // An empty path stays empty, so a message never shows a pair of quotes with nothing between
    // them.
    if (path.empty())
        return path;
    return "Scene hierarchy path \"" + path + "\"";
}
