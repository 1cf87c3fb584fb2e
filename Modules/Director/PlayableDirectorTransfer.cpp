// The director's stored form (class version 3) and the conversion of older layouts: version 1
// named the wrap mode "m_ExtrapolationMode", and versions up to 2 kept per-asset scene references
// that now become output bindings. The exposed references are stored as a "map" of name-id and
// object pairs and kept sorted, one entry per id, after every transfer.
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// A property name as stored: a "string" node holding only the 32-bit id.
struct StoredPropertyName
{
    int32_t id = 0;
    DECLARE_SERIALIZE_NO_PPTR(string)
};

struct StoredExposedReference
{
    StoredPropertyName first;
    PPtr<Object> second;
    DECLARE_SERIALIZE(pair)
    // 4 bytes of id and a 12-byte reference: what a stored count is checked against.
    static constexpr uint64_t kMinStoredSize = 16;
};

// Stored as a "map", read and written in order like an array.
class StoredExposedReferenceMap : public dynamic_array<StoredExposedReference>
{
public:
    StoredExposedReferenceMap() : dynamic_array<StoredExposedReference>(kMemTempAlloc) {}
};

}

template<>
struct SerializeTraits<StoredExposedReferenceMap>
{
    static const char* GetTypeString(const StoredExposedReferenceMap*) { return "map"; }
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredExposedReferenceMap& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferFlags); }
};

namespace
{
struct StoredExposedReferenceTable
{
    StoredExposedReferenceMap m_References;
    DECLARE_SERIALIZE(ExposedReferenceTable)
};

// One entry of the scene references of versions up to 2.
struct DirectorSceneReferences
{
    PPtr<Object> asset;
    dynamic_array<PPtr<GameObject>> sceneReferences;
    DECLARE_SERIALIZE(DirectorSceneReferences)
    static constexpr uint64_t kMinStoredSize = 16;
};

template<class TransferFunction>
void StoredPropertyName::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    transfer.Align();
}

template<class TransferFunction>
void StoredExposedReference::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}

template<class TransferFunction>
void StoredExposedReferenceTable::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_References, kAlignBytesFlag);
}

template<class TransferFunction>
void DirectorSceneReferences::Transfer(TransferFunction& transfer)
{
    TRANSFER(asset);
    TRANSFER(sceneReferences);
}

// Every kind sees a copy in the stored shape; what it read or remapped comes back.
template<class TransferFunction>
void TransferExposedReferences(ExposedReferenceTable& table, TransferFunction& transfer)
{
    dynamic_array<ExposedReference>& entries = table.GetEntriesForTransfer();
    StoredExposedReferenceTable stored;
    (void)stored.m_References.reserve(entries.size());
    for (const ExposedReference& entry : entries)
        stored.m_References.push_back(StoredExposedReference{StoredPropertyName{entry.id}, PPtr<Object>::FromInstanceID(entry.instanceId)});
    transfer.Transfer(stored, "m_ExposedReferences");
    entries.resize_uninitialized(stored.m_References.size());
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = ExposedReference{stored.m_References[i].first.id, stored.m_References[i].second.GetInstanceID()};
    table.SortEntries();
}
}

template<class TransferFunction>
void PlayableDirector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    TRANSFER(m_PlayableAsset);
    TRANSFER(m_InitialState);
    TRANSFER(m_WrapMode);
    TRANSFER(m_DirectorUpdateMode);
    TRANSFER(m_InitialTime);
    TRANSFER_WITH_FLAGS(m_SceneBindings, kAlignBytesFlag);
    TransferExposedReferences(m_ExposedReferences, transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(m_WrapMode, "m_ExtrapolationMode");
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            dynamic_array<DirectorSceneReferences> old(kMemTempAlloc);
            transfer.Transfer(old, "m_SceneReferences");
            for (const DirectorSceneReferences& entry : old)
            {
                Object* asset = entry.asset.Get();
                if (entry.sceneReferences.empty() || asset == nullptr)
                    continue;
                // A binding that still reaches its object wins over the old reference.
                const DirectorGenericBinding* existing = FindBinding(asset->GetInstanceID());
                if (existing != nullptr && existing->value.Get() != nullptr)
                    continue;
                SetGenericBinding(asset, entry.sceneReferences[0].Get());
            }
        }
    }
}
IMPLEMENT_TRANSFERS(PlayableDirector)
