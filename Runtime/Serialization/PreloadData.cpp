/*
 * Stores the asset and dependency lists after the base class's data, and hands the assets out as
 * plain instance ids.
 */
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Objects/ClassAttributes.h"
#include "Runtime/Transfer/Transfer.h"

void PreloadData::GetAssetInstanceIDs(dynamic_array<InstanceID>& ids) const
{
    // The loop writes every slot, so none stays uninitialized; with no assets the output becomes
    // empty.
    ids.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        ids[i] = m_Assets[i].GetInstanceID();
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_Assets, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Dependencies, kAlignBytesFlag);
}

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(PreloadData, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 150})
IMPLEMENT_TRANSFERS(PreloadData)
