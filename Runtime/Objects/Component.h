#pragma once
// The base of everything that sits on a game object. The game object talks to its components
// through the virtual operations below during activation, destruction and message routing.
#include "Runtime/Objects/EditorExtension.h"

class GameObject;
class MessageIdentifier;
struct MessageData;
struct GarbageCollectorState;

// Why a component is told to deactivate.
enum DeactivateOperation : int32_t
{
    kNormalDeactivate = 0,
    // This one component is about to be destroyed.
    kWillDestroySingleComponentDeactivate = 1,
    // Its whole game object is about to be destroyed.
    kWillDestroyGameObjectDeactivate = 2,
};

class Component : public EditorExtension
{
    DECLARE_OBJECT_CLASS(Component, EditorExtension)
public:
    Component(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_GameObject(nullptr) {}

    // The messages (bits below GetSupportedMaskMessageCount) this component wants; OR-ed by its game object.
    virtual uint32_t GetSupportedMessages() { return 0; }
    // The game object's combined mask changed.
    virtual void SupportedMessagesDidChange(uint32_t mask) {}
    // The game object starts being destroyed.
    virtual void WillDestroyComponent() {}
    // The game object leaves the active hierarchy, or this component or its game object is about
    // to be destroyed.
    virtual void Deactivate(DeactivateOperation operation) {}
    virtual bool HasEnabledState() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Classes without an enabled flag warn and change nothing.
    virtual void SetEnabled(bool enabled);

    // Appends this component to a game object that points to it but does not list it.
    void CheckConsistency() override;
    // The game object's name, or the class name while detached.
    const char* GetName() const override;
    // Renames the game object; nothing while detached.
    void SetName(const char* name) override;

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // Set by the game object when it lists this component, and by loading and repairs.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    // Sends to every component of this component's game object that handles the message.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);

    // For the unused-asset collection: the game object stays loaded with this component.
    void MarkGameObjectReachable(GarbageCollectorState& state) const;

private:
    GameObject* m_GameObject;
};
