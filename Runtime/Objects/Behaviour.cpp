/*
 * Keeps a behaviour's membership in its update managers in step with its state. Awakening and
 * SetEnabled go through UpdateAddedToManager, which compares the wanted state with
 * m_AddedToManager and calls the virtual join or leave only when they differ.
 */
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Behaviour, {.persistentTypeID = 8, .isAbstract = true, .callbacks = {.initialize = CreateBehaviourManagers, .cleanup = DestroyBehaviourManagers}})

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The stored layout marks the flag hidden (0x101); the stream is aligned to 4 after the byte.
    const TransferMetaFlags kEnabledFlags = 0x101;
    TRANSFER_WITH_FLAGS(m_Enabled, kEnabledFlags | kAlignBytesFlag);
}
IMPLEMENT_TRANSFERS(Behaviour)

bool Behaviour::ShouldBeAdded() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && m_Enabled != 0;
}

void Behaviour::UpdateAddedToManager()
{
    bool shouldBeAdded = ShouldBeAdded();
    if (shouldBeAdded == m_AddedToManager)
        return;
    m_AddedToManager = shouldBeAdded;
    if (shouldBeAdded)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    uint8_t value = enabled ? 1 : 0;
    if (m_Enabled == value)
        return;
    // Stored before the update, because ShouldBeAdded reads the flag.
    m_Enabled = value;
    UpdateAddedToManager();
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateAddedToManager();
}

void Behaviour::Deactivate(DeactivateOperation)
{
    // ShouldBeAdded is not consulted: the behaviour leaves even while it is enabled on an active
    // game object. Clearing the flag lets a later awakening add it again.
    if (!m_AddedToManager)
        return;
    m_AddedToManager = false;
    RemoveFromManager();
}
