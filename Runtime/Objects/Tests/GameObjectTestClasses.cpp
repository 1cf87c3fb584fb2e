/*
 * Records what the engine does to the test components in one process-wide event list that tests
 * then inspect. Events arrive by two paths: virtual overrides called on the component, and message
 * callbacks that the class initializers register with the message handler. Both end in Record, and
 * EventsOfKind filters the result. The remaining functions build game objects with a Transform and
 * tear down whole hierarchies. The object model has to be set up before any of these objects is
 * created.
 */
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace gotest
{
// The list is created on first use and lives as long as the process. Nothing here empties it, so a
// test that expects exact contents has to clear it first.
std::vector<Event>& Events()
{
    static std::vector<Event> events;
    return events;
}

std::vector<Event> EventsOfKind(EventKind kind)
{
    std::vector<Event> result;
    for (const Event& e : Events())
        if (e.kind == kind)
            result.push_back(e);
    return result;
}

// Stores the instance id and not the pointer, so an event can still be compared after its object
// is destroyed.
static void Record(Object* o, EventKind kind, int64_t value)
{
    Events().push_back(Event{o->GetInstanceID(), kind, value});
}

void (*g_AfterLayersChanged)(Object* receiver) = nullptr;

// Records before calling the hook, so events that the hook causes come later in the list.
static void OnLayersChanged(Object* receiver, int32_t, MessageData&)
{
    Record(receiver, kLayersChanged, 0);
    if (g_AfterLayersChanged != nullptr)
        g_AfterLayersChanged(receiver);
}
// The cast to Component matches the parameter type given at registration below.
static void OnDidRemoveComponent(Object* receiver, int32_t, MessageData& data)
{
    Record(receiver, kDidRemoveComponent, data.GetPointer<Component>()->GetInstanceID());
}
static void OnCollisionEnter(Object* receiver, int32_t, MessageData& data) { Record(receiver, kCollisionEnter, data.intValue); }
static void OnGeneralMessage(Object* receiver, int32_t index, MessageData&) { Record(receiver, kGeneralMessage, index); }
// The cast holds because this callback is registered for GeneralHandlerComponent only.
static bool CanHandle(Object* receiver, int32_t, MessageData&) { return static_cast<GeneralHandlerComponent*>(receiver)->handles; }
static void OnJointBreakAsInt(Object*, int32_t, MessageData&) {}

static void InitializeEventComponent()
{
    MessageHandler& handler = GetMessageHandler();
    // A null parameter type declares that the message carries no parameter.
    handler.RegisterMessageCallback(EventComponent::GetTypeStatic(), kOnLayersChanged, &OnLayersChanged, nullptr);
    handler.RegisterMessageCallback(EventComponent::GetTypeStatic(), kOnDidRemoveComponent, &OnDidRemoveComponent, Component::GetTypeStatic());
    handler.RegisterMessageCallback(EventComponent::GetTypeStatic(), kOnCollisionEnter, &OnCollisionEnter, GetCollisionMessageParameterType());
}

static void InitializeGeneralHandlerComponent()
{
    GetMessageHandler().RegisterAllMessagesCallback(GeneralHandlerComponent::GetTypeStatic(), &OnGeneralMessage, &CanHandle);
}

static void InitializeMismatchComponent()
{
    GetMessageHandler().RegisterMessageCallback(MismatchComponent::GetTypeStatic(), kOnJointBreak, &OnJointBreakAsInt, GetIntMessageParameterType());
}

// Each class has its own offset from the first test id, and a new class needs one that is not
// taken.
IMPLEMENT_OBJECT_CLASS(EventComponent, {.persistentTypeID = kFirstTestPersistentTypeID + 1001, .callbacks = {.initialize = InitializeEventComponent}})
IMPLEMENT_OBJECT_CLASS(DerivedEventComponent, {.persistentTypeID = kFirstTestPersistentTypeID + 1002})
IMPLEMENT_OBJECT_CLASS(GeneralHandlerComponent, {.persistentTypeID = kFirstTestPersistentTypeID + 1003, .callbacks = {.initialize = InitializeGeneralHandlerComponent}})
IMPLEMENT_OBJECT_CLASS(MismatchComponent, {.persistentTypeID = kFirstTestPersistentTypeID + 1004, .callbacks = {.initialize = InitializeMismatchComponent}})
IMPLEMENT_OBJECT_CLASS(DerivedTransform, {.persistentTypeID = kFirstTestPersistentTypeID + 1005})
IMPLEMENT_OBJECT_CLASS(UpdateBehaviour, {.persistentTypeID = kFirstTestPersistentTypeID + 1006})

void EventComponent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Record(this, kAwake, mode);
}

// The event is recorded before the callback runs, so whatever the callback triggers follows it in
// the list.
void EventComponent::Deactivate(DeactivateOperation operation)
{
    Record(this, kDeactivate, operation);
    if (onDeactivate != nullptr)
        onDeactivate(*this);
}

void EventComponent::WillDestroyComponent()
{
    Record(this, kWillDestroy, 0);
}

void EventComponent::SupportedMessagesDidChange(uint32_t mask)
{
    Record(this, kMaskChanged, mask);
}

// The node is a member of this object, so it has to leave the manager's list before its memory
// goes. The check covers a behaviour that was never added or was already removed.
UpdateBehaviour::~UpdateBehaviour()
{
    if (node.IsInList())
        Manager().RemoveBehaviour(node);
}

void UpdateBehaviour::Update()
{
    // Recording `order` as the value lets a test read the sequence of updates straight from the
    // events.
    Record(this, kUpdate, order);
    if (onUpdate != nullptr)
        onUpdate(*this);
}

// Manager and order are read at this moment, so both have to be set before the behaviour is added.
// RemoveFromManager looks the manager up again, so it should not change in between.
void UpdateBehaviour::AddToManager()
{
    ++addCalls;
    Manager().AddBehaviour(node, order);
}

void UpdateBehaviour::RemoveFromManager()
{
    ++removeCalls;
    Manager().RemoveBehaviour(node);
}

// The Transform takes index 0 and the given components follow in order. They are destroyed
// together with the game object by DestroyGameObjectHierarchy.
GameObject* NewGameObject(const char* name, std::initializer_list<Component*> components)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->AppendComponent(NewObject<Transform>());
    for (Component* c : components)
        go->AppendComponent(c);
    return go;
}

void DestroyGameObjectHierarchy(GameObject* root)
{
    root->Deactivate(kWillDestroyGameObjectDeactivate);
    std::vector<GameObject*> all;
    // The stack walks the Transform tree without recursion. It starts with null if the root has no
    // Transform, in which case only the root is collected.
    std::vector<Transform*> pending{root->QueryTransform()};
    all.push_back(root);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        if (t == nullptr)
            continue;
        for (size_t i = 0; i < t->GetChildrenCount(); ++i)
        {
            pending.push_back(&t->GetChild(i));
            if (GameObject* go = t->GetChild(i).GetGameObjectPtr())
                all.push_back(go);
        }
    }
    // All objects are told before the first one is destroyed, so the whole hierarchy still exists
    // while the notices go out.
    for (GameObject* go : all)
        go->WillDestroyGameObject();
    for (GameObject* go : all)
    {
        while (go->GetComponentCount() > 0)
        {
            // Works from the back, so with three components the indices are 2, 1, 0 and the
            // Transform at index 0 goes last. Each entry is popped before its component is
            // destroyed, so the list never points at a dead one.
            Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
            go->GetComponentContainerInternal().pop_back();
            DestroySingleObject(c);
        }
        DestroySingleObject(go);
    }
}

void EnsureObjectModel()
{
    testclasses::EnsureObjectModel();
}
}
