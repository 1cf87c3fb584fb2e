/*
 * Writes tags, layers and sorting layers in a versioned layout from plain public arrays. Tests
 * fill the arrays, with StoreSortingLayers as a shortcut for the last one, and then serialize the
 * object.
 */
#include "Runtime/Testing/Objects/StoredTagManager.h"
#include "Runtime/Transfer/Transfer.h"

namespace storedtags
{
template<class TransferFunction>
void StoredTagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Marks the data as version 2, so a reader can tell which layout it has.
    transfer.SetVersion(2);
    TRANSFER_WITH_FLAGS(tags, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(layers, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_SortingLayers, kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredTagManager, {.persistentTypeID = kFirstTestPersistentTypeID + 1531})
IMPLEMENT_TRANSFERS(StoredTagManager)

void StoreSortingLayers(StoredTagManager& stored, std::initializer_list<std::pair<const char*, uint32_t>> entries)
{
    stored.m_SortingLayers.clear();
    for (const auto& e : entries)
    {
        SortingLayerEntry& entry = stored.m_SortingLayers.emplace_back();
        entry.name = e.first;
        // Ids are stored as given, with no check for duplicates.
        entry.uniqueID = e.second;
    }
}
}
