#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"
#include <type_traits>
#include <utility>

IMPLEMENT_TRANSFERS(GameObject)

namespace
{
// Version 5 stores the list as "ComponentPair" records; older data as "pair" {class id, reference}.
const int kGameObjectVersion = 5;
const int kLastPairListVersion = 4;
// Before version 4 the own active flag of stored game objects meant nothing and is taken as set.
const int kLastIgnoredActiveFlagVersion = 3;

int32_t TypeIndexOf(const Component* component)
{
    return component != nullptr ? int32_t(component->GetType()->runtimeTypeIndex) : 0;
}
}

template<class TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    // Entries being read may hold anything until now: the reference is read into a null pointer.
    if constexpr (TransferFunction::kIsReading)
        component = nullptr;
    TRANSFER(component);
    if (transfer.AssignsReferences())
        typeIndex = TypeIndexOf(component);
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kGameObjectVersion);
    const TransferMetaFlags kListFlags = kHideInEditorMask | kStrongPPtrMask | kAlignBytesFlag;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(kLastPairListVersion))
        {
            // The stored class ids are not trusted: each kept entry takes its class from the
            // component it resolves to; entries that resolve to nothing are dropped.
            dynamic_array<std::pair<int32_t, Component*>> stored(kMemTempAlloc);
            transfer.Transfer(stored, "m_Component", kListFlags);
            for (const std::pair<int32_t, Component*>& entry : stored)
                if (entry.second != nullptr)
                    m_Component.push_back(ComponentPair::FromComponent(entry.second));
        }
        else if (!transfer.HasFlag(kIgnoreHierarchyLinks))
            TRANSFER_WITH_FLAGS(m_Component, kListFlags);
    }
    else if (!transfer.HasFlag(kIgnoreHierarchyLinks))
        TRANSFER_WITH_FLAGS(m_Component, kListFlags);
    TRANSFER(m_Layer);
    TRANSFER(m_Name);
    TRANSFER(m_Tag);
    // Stored as a "bool"; kept as a byte so that a stored value other than 0 or 1 is no bad bool.
    uint8_t active = m_IsActive;
    transfer.Transfer(reinterpret_cast<bool&>(active), "m_IsActive");
    if constexpr (TransferFunction::kIsReading)
        m_IsActive = active != 0 ? 1 : 0;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(kLastIgnoredActiveFlagVersion) && IsPersistent())
            m_IsActive = 1;
}
