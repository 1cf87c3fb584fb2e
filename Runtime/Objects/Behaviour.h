#pragma once
// A component that can be enabled and disabled and may run code every frame. It is registered
// with its update managers exactly while its game object is active and it is enabled.
#include "Runtime/Objects/Component.h"
#include "Runtime/Transfer/SerializeMacros.h"

class Behaviour : public Component
{
    DECLARE_OBJECT_CLASS(Behaviour, Component)
public:
    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Enabled(1), m_AddedToManager(false) {}

    // Joins or leaves the managers as the should-be-added rule now says.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Leaves the managers when it is in them.
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // The per-frame stages, run by the update managers.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    bool IsAddedToManager() const { return m_AddedToManager; }

protected:
    // Each concrete behaviour joins the managers it needs with its list nodes. Called only when the
    // added state changes, never twice in a row with the same result.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

private:
    // It has a game object that is active in the hierarchy, and it is enabled.
    bool ShouldBeAdded() const;
    void UpdateAddedToManager();

    uint8_t m_Enabled;
    bool m_AddedToManager;
};
