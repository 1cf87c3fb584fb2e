#pragma once
// Components and behaviours that record what the game object does to them, for the tests of game
// objects, components, messages and behaviours.
#include <string>
#include <vector>
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace gotest
{
enum EventKind
{
    kAwake,
    kDeactivate,
    kLayersChanged,
    kDidRemoveComponent,
    kCollisionEnter,
    kMaskChanged,
    kWillDestroy,
    kGeneralMessage,
    kUpdate,
};

struct Event
{
    InstanceID id;
    EventKind kind;
    int64_t value; // awake mode, deactivate operation, mask, message index, or a component's id

    bool operator==(const Event& o) const { return id == o.id && kind == o.kind && value == o.value; }
};

std::vector<Event>& Events();
// Called after "OnLayersChanged" is recorded, when set.
extern void (*g_AfterLayersChanged)(Object* receiver);
// The events of one kind, in order.
std::vector<Event> EventsOfKind(EventKind kind);

// Handles "OnLayersChanged" (no parameter), "OnDidRemoveComponent" (Component) and
// "OnCollisionEnter" (Collision); records every callback.
class EventComponent : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(EventComponent, Component)
public:
    using Super::Super;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void WillDestroyComponent() override;
    uint32_t GetSupportedMessages() override { return supportedMessages; }
    void SupportedMessagesDidChange(uint32_t mask) override;

    uint32_t supportedMessages = 0;
    void (*onDeactivate)(EventComponent& self) = nullptr;
};

// Has no handler of its own: receives through EventComponent's.
class DerivedEventComponent : public EventComponent
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DerivedEventComponent, EventComponent)
public:
    using Super::Super;
};

// Only a general handler, like a script component; it says it handles a message when `handles` is set.
class GeneralHandlerComponent : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(GeneralHandlerComponent, Component)
public:
    using Super::Super;
    bool handles = true;
};

// Declares "OnJointBreak" (a float message) with an int parameter: disconnected at resolution.
class MismatchComponent : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MismatchComponent, Component)
public:
    using Super::Super;
};

// A Transform-derived class that can replace a game object's Transform.
class DerivedTransform : public Transform
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DerivedTransform, Transform)
public:
    using Super::Super;
};

// Joins the update manager with `order` and records its updates and manager calls.
class UpdateBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(UpdateBehaviour, Behaviour)
public:
    UpdateBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), node(this) {}
    ~UpdateBehaviour() override;
    void Update() override;

    BehaviourListNode node;
    BehaviourManager* manager = nullptr; // the global update manager when null
    int32_t order = 0;
    int addCalls = 0;
    int removeCalls = 0;
    void (*onUpdate)(UpdateBehaviour& self) = nullptr;
    UpdateBehaviour* other = nullptr;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    BehaviourManager& Manager() { return manager != nullptr ? *manager : *GetUpdateBehaviourManager(); }
};

// A game object with a Transform (and the given components after it), inactive.
GameObject* NewGameObject(const char* name, std::initializer_list<Component*> components = {});
// Deactivates, marks and destroys the game object, its subtree and all their components.
void DestroyGameObjectHierarchy(GameObject* root);

// Sets up the object model once per process.
void EnsureObjectModel();
}
