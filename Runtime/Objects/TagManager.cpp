/*
 * Keeps lookup tables for tags and layers and an ordered list of sorting layers, and reads and
 * writes them. Reset builds the starting state; a reading Transfer goes through it, registers the
 * stored user tags and layers, replaces the sorting layers and then finds the layer with id 0
 * again. Registration keeps what came first, so the old state has to be cleared before stored
 * names arrive. The sorting lookups share m_DefaultSortingLayerIndex, which turns list positions
 * into values and must be recomputed whenever the list is replaced.
 */
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/ClassAttributes.h"
#include <cstring>
#include <map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(TagManager, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 78})

namespace
{
// Unsigned bytes; a text sorts before a longer one it begins.
struct ByteOrder
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        size_t common = a.size() < b.size() ? a.size() : b.size();
        int c = memcmp(a.data(), b.data(), common);
        // "Tag" against "Tag2" compares 3 common bytes as equal, and then 3 < 4 puts "Tag" first.
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};

template<class K, class V, class Less>
using PermanentMap = std::map<K, V, Less, stl_allocator<std::pair<const K, V>, kMemPermanent>>;

struct BuiltinName
{
    uint32_t id;
    const char* name;
};
const BuiltinName kBuiltinTags[] = {
    {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {7, "GameController"}, {6, "Player"},
};
// Indices 3, 6 and 7 have no name here, and since stored slots below 8 are ignored, reading does
// not name them either.
const BuiltinName kBuiltinLayers[] = {
    {0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"},
};
const char kUnknownSortingLayer[] = "<unknown layer>";

// A plain log entry (not an error) about the manager.
void LogAlreadyRegistered(const char* prefix, const core::string& name, InstanceID manager)
{
    core::string message(prefix);
    message += name;
    message += " already registered";
    LogMessage(message.c_str(), 0, "", __LINE__, kLogLog, manager);
}
}

// Layer names by index are not here but in m_LayerNames. The two tag maps are filled
// independently, so they need not mirror each other when a name or id is registered twice.
struct TagManager::Maps
{
    PermanentMap<core::string, uint32_t, ByteOrder> tagIdsByName;
    PermanentMap<uint32_t, core::string, std::less<uint32_t>> tagNamesById;
    PermanentMap<core::string, uint32_t, ByteOrder> layerIndicesByName;
};

TagManager* GetTagManager()
{
    return static_cast<TagManager*>(GetManagerFromContext(kTagManagerSlot));
}

TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Maps(TOVAN_NEW(Maps, kMemResource)())
{
    // Reset clears and fills the maps, so they have to be allocated in the initialiser list before
    // this call.
    Reset();
}

TagManager::~TagManager()
{
    TOVAN_DELETE(m_Maps, kMemResource);
}

void TagManager::Reset()
{
    Super::Reset();
    m_Maps->tagIdsByName.clear();
    m_Maps->tagNamesById.clear();
    m_Maps->layerIndicesByName.clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    // One entry with id 0 at position 0 keeps the default index valid before anything has been
    // read.
    SortingLayerEntry& entry = m_SortingLayers.emplace_back();
    entry.name = "Default";
    entry.uniqueID = 0;
    m_DefaultSortingLayerIndex = 0;
    for (const BuiltinName& tag : kBuiltinTags)
        RegisterTag(tag.id, core::string(tag.name));
    for (const BuiltinName& layer : kBuiltinLayers)
        RegisterLayer(layer.id, core::string(layer.name));
}

// ---- Tags and layers ------------------------------------------------------------------------

core::string TagManager::TagToName(uint32_t tag) const
{
    auto found = m_Maps->tagNamesById.find(tag);
    return found != m_Maps->tagNamesById.end() ? found->second : core::string();
}

int32_t TagManager::NameToTag(const core::string& name) const
{
    auto found = m_Maps->tagIdsByName.find(name);
    return found != m_Maps->tagIdsByName.end() ? int32_t(found->second) : -1;
}

core::string TagManager::LayerToName(uint32_t index) const
{
    if (index >= uint32_t(kLayerCount))
    {
        ErrorString("Layer index out of bounds");
        return core::string();
    }
    return m_LayerNames[index];
}

int32_t TagManager::NameToLayer(const core::string& name) const
{
    auto found = m_Maps->layerIndicesByName.find(name);
    return found != m_Maps->layerIndicesByName.end() ? int32_t(found->second) : -1;
}

// Each map keeps its own first entry. Registering tag 20001 as "Player" leaves NameToTag("Player")
// at 6, while TagToName(20001) answers "Player". Empty names are entered too, and the name map
// then holds the first id that came with one; a repeated empty name is normal for unused slots, so
// it is not logged.
void TagManager::RegisterTag(uint32_t tag, const core::string& name)
{
    if (!m_Maps->tagIdsByName.emplace(name, tag).second && !name.empty())
        LogAlreadyRegistered("Default GameObject Tag: ", name, GetInstanceID());
    if (!m_Maps->tagNamesById.emplace(tag, name).second)
        LogAlreadyRegistered("Default GameObject Tag for name: ", name, GetInstanceID());
}

void TagManager::RegisterLayer(uint32_t index, const core::string& name)
{
    if (index >= uint32_t(kLayerCount))
        return;
    if (!m_Maps->layerIndicesByName.emplace(name, index).second && !name.empty())
        LogAlreadyRegistered("Default GameObject BitMask: ", name, GetInstanceID());
    // The slot is filled even when the name already belongs to another index: a stored layer 9
    // named "Water" reads back as "Water", but NameToLayer("Water") stays 4. An empty slot counts
    // as free and can be named later.
    if (m_LayerNames[index].empty())
        m_LayerNames[index] = name;
    else
        LogAlreadyRegistered("Default GameObject BitMask for name: ", name, GetInstanceID());
}

// ---- Sorting layers -------------------------------------------------------------------------

int32_t TagManager::FindSortingLayerByName(const core::string& name) const
{
    // With duplicate names the entry nearest the front wins.
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return int32_t(i);
    return -1;
}

int32_t TagManager::FindSortingLayerByID(uint32_t id) const
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == id)
            return int32_t(i);
    return -1;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const core::string& name) const
{
    // An empty or unknown name gives 0, the same answer as the "Default" layer, so callers cannot
    // tell the cases apart from this result.
    int32_t index = name.empty() ? -1 : FindSortingLayerByName(name);
    return index >= 0 ? m_SortingLayers[index].uniqueID : 0;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    // Added in 64 bits so that a value near the int32_t limits cannot overflow before the range
    // check. With "Default" at position 2, value -1 means position 1.
    int64_t index = int64_t(value) + m_DefaultSortingLayerIndex;
    return index >= 0 && index < int64_t(m_SortingLayers.size()) ? m_SortingLayers[index].uniqueID : 0;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t id) const
{
    int32_t index = id == 0 ? -1 : FindSortingLayerByID(id);
    // Layers before "Default" get negative values: position 0 with "Default" at 2 gives -2. An
    // unknown id gives 0, like id 0 itself; IsSortingLayerUniqueIDValid tells them apart.
    return index >= 0 ? index - m_DefaultSortingLayerIndex : 0;
}

int32_t TagManager::GetSortingLayerValueFromName(const core::string& name) const
{
    int32_t index = name.empty() ? -1 : FindSortingLayerByName(name);
    return index >= 0 ? index - m_DefaultSortingLayerIndex : 0;
}

core::string TagManager::GetSortingLayerNameFromValue(int32_t value) const
{
    int64_t index = int64_t(value) + m_DefaultSortingLayerIndex;
    if (index >= 0 && index < int64_t(m_SortingLayers.size()))
        return m_SortingLayers[index].name;
    return core::string(kUnknownSortingLayer);
}

core::string TagManager::GetSortingLayerNameFromUniqueID(uint32_t id) const
{
    // Answered without a search, so the name stored in the entry with id 0 is not consulted.
    if (id == 0)
        return core::string("Default");
    int32_t index = FindSortingLayerByID(id);
    return index >= 0 ? m_SortingLayers[index].name : core::string(kUnknownSortingLayer);
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t id) const
{
    return id == 0 || FindSortingLayerByID(id) >= 0;
}

void TagManager::ApplyDefaultSortingLayerRules()
{
    // Stored ids 7, 0, 9 give default index 1 and the values -1, 0, 1. Stored ids 7, 9 lack the
    // default, so it is inserted in front and the values become 0 for it, then 1 and 2.
    int32_t index = FindSortingLayerByID(0);
    if (index < 0)
    {
        SortingLayerEntry entry;
        entry.name = "Default";
        entry.uniqueID = 0;
        m_SortingLayers.insert(m_SortingLayers.begin(), entry);
        index = 0;
    }
    m_DefaultSortingLayerIndex = index;
}

// ---- Stored form ----------------------------------------------------------------------------

void TagManager::CollectUserTags(dynamic_array<core::string>& tags, bool skipEmpty) const
{
    // Both bounds are included: upper_bound stops at the first id above 30000. The map is sorted,
    // so tags come out in id order. Ids themselves are not collected, so skipping an empty name
    // moves the later tags one place forward.
    auto end = m_Maps->tagNamesById.upper_bound(kLastUserTag);
    for (auto it = m_Maps->tagNamesById.lower_bound(kFirstUserTag); it != end; ++it)
        if (!skipEmpty || !it->second.empty())
            tags.push_back(it->second);
}

// Stored slots 0 to 7 are ignored: the built-in layers always keep their names.
template<class TransferFunction>
void TagManager::TransferLayers(TransferFunction& transfer)
{
    dynamic_array<core::string> layers(kMemTempAlloc);
    layers.resize_initialized(kLayerCount);
    for (int i = 0; i < kLayerCount; ++i)
        layers[i] = m_LayerNames[i];
    TRANSFER_WITH_FLAGS(layers, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        // The stored list may have another length than 32. A list of 40 is cut to the first 32,
        // and a list of 10 registers just layers 8 and 9.
        size_t count = layers.size() < size_t(kLayerCount) ? layers.size() : size_t(kLayerCount);
        for (size_t i = kFirstUserLayer; i < count; ++i)
            RegisterLayer(uint32_t(i), layers[i]);
    }
}

// The first stored form kept each layer as a field of its own.
void TagManager::ReadOldLayers(SafeBinaryRead& transfer)
{
    for (int i = 0; i < kLayerCount; ++i)
    {
        char fieldName[32];
        snprintf(fieldName, sizeof(fieldName), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
        core::string name(kMemTempAlloc);
        transfer.Transfer(name, fieldName);
        // A field missing from the data is left unregistered, so its slot stays empty. The
        // built-in fields are read by name as well, but their values are dropped.
        if (i >= kFirstUserLayer && transfer.DidReadLastProperty())
            RegisterLayer(uint32_t(i), name);
    }
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Without this, names from before the read would count as first registrations and win over the
    // stored ones.
    if constexpr (TransferFunction::kIsReading)
        Reset();

    dynamic_array<core::string> tags(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
        CollectUserTags(tags, transfer.HasFlag(kReadWriteFromSerializedFile));
    TRANSFER_WITH_FLAGS(tags, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
        for (size_t i = 0; i < tags.size(); ++i)
            RegisterTag(kFirstUserTag + uint32_t(i), tags[i]);

    bool oldLayers = false;
    // SafeBinaryRead is the one transfer that checks for the old version here; the others take the
    // current layer list.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        oldLayers = transfer.IsOldVersion(1);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (oldLayers)
            ReadOldLayers(transfer);
    if (!oldLayers)
        TransferLayers(transfer);

    TRANSFER_WITH_FLAGS(m_SortingLayers, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
        ApplyDefaultSortingLayerRules();
}

IMPLEMENT_TRANSFERS(TagManager)
