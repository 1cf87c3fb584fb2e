#pragma once
// The project's names for tags (ids of game objects' tags), the 32 layers and the ordered sorting
// layers. One instance, the global manager of the tag slot. Every read starts from Reset, so the
// built-in tags and layers are always there and stored data only adds to them; a name or id that
// is already registered keeps its first registration.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Transfer/SerializeMacros.h"

struct SortingLayerEntry
{
    SortingLayerEntry() {}

    core::string name;
    // 0 is the "Default" layer's.
    uint32_t uniqueID = 1;
    // Kept with the entry when it is copied; never stored and never consulted.
    bool locked = false;

    DECLARE_SERIALIZE_NO_PPTR(SortingLayerEntry)
};

template<class TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(uniqueID);
    transfer.Align();
}

class TagManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)
public:
    static constexpr int kLayerCount = 32;
    static constexpr uint32_t kFirstUserTag = 20000;
    static constexpr uint32_t kLastUserTag = 30000;
    static constexpr int kFirstUserLayer = 8;

    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TagManager() override;

    // Back to the built-in vocabulary: tags 0-3, 5-7, layers 0-2, 4, 5 and the one "Default"
    // sorting layer.
    void Reset() override;
    bool HasSpecialSerialization() const override { return true; }

    // Empty when the id is not registered.
    core::string TagToName(uint32_t tag) const;
    // -1 when the name is not registered.
    int32_t NameToTag(const core::string& name) const;
    // An index above 31 (a negative index included) logs an error and answers empty.
    core::string LayerToName(uint32_t index) const;
    int32_t NameToLayer(const core::string& name) const;
    void RegisterTag(uint32_t tag, const core::string& name);
    // index 0..31.
    void RegisterLayer(uint32_t index, const core::string& name);

    // A sorting layer's value is its index in the list minus the "Default" layer's index.
    int32_t GetSortingLayerCount() const { return int32_t(m_SortingLayers.size()); }
    // The caller keeps the index in range.
    uint32_t GetSortingLayerUniqueID(int32_t index) const { return m_SortingLayers[index].uniqueID; }
    uint32_t GetSortingLayerUniqueIDFromName(const core::string& name) const;
    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    int32_t GetSortingLayerValueFromUniqueID(uint32_t id) const;
    int32_t GetSortingLayerValueFromName(const core::string& name) const;
    core::string GetSortingLayerNameFromValue(int32_t value) const;
    core::string GetSortingLayerNameFromUniqueID(uint32_t id) const;
    bool IsSortingLayerUniqueIDValid(uint32_t id) const;

private:
    template<class TransferFunction> void TransferLayers(TransferFunction& transfer);
    void ReadOldLayers(SafeBinaryRead& transfer);
    void CollectUserTags(dynamic_array<core::string>& tags, bool skipEmpty) const;
    void ApplyDefaultSortingLayerRules();
    int32_t FindSortingLayerByName(const core::string& name) const;
    int32_t FindSortingLayerByID(uint32_t id) const;

    struct Maps;
    Maps* m_Maps;
    core::string m_LayerNames[kLayerCount];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex = 0;
};

TagManager* GetTagManager();
