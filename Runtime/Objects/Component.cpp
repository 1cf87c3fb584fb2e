/*
 * Passes a component's name and messages through to its game object, and falls back to the class
 * name or to doing nothing while the back pointer is null. That one pointer is also what gets
 * stored. CheckConsistency starts from it and mends the game object's list to match.
 */
#include "Runtime/Objects/Component.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Component, {.persistentTypeID = 2, .classNamespace = "Tovan", .awakeQueueList = kAwakeQueueOtherComponents})
IMPLEMENT_TRANSFERS(Component)

// Heads the stored data of every component. Copies of a hierarchy leave the link out: the copy
// is linked to its game object when it is produced.
template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (!transfer.HasFlag(kIgnoreHierarchyLinks))
        TRANSFER_WITH_FLAGS(m_GameObject, kHideInEditorMask | kStrongPPtrMask);
}

void Component::SetEnabled(bool)
{
    WarningStringFormat("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.", GetType()->className);
}

void Component::CheckConsistency()
{
    if (m_GameObject == nullptr)
        return;
    GameObject& go = *m_GameObject;
    int32_t count = int32_t(go.GetComponentCount());
    // Compares addresses, not classes, so another component of the same class does not count as
    // this one.
    for (int32_t i = 0; i < count; ++i)
        if (go.GetComponentPtrAtIndex(size_t(i)) == this)
            return;
    ErrorStringObjectFormat(go.GetInstanceID(), "CheckConsistency: GameObject does not reference component %s. Fixing.", GetType()->className);
    // The back pointer decides and the list follows; the search above has ruled out a second
    // entry.
    go.AppendComponent(this);
}

const char* Component::GetName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return GetType()->className;
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, data);
}
