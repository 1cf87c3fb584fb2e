// The stored form of a material and of its saved properties. Files hold names, never the run-time
// ids: tag overrides and disabled passes are stored as tag texts, property names as their text,
// and each saved map is written in the order of the names' bytes so that a file does not depend
// on the order in which names were first seen.
#include "Runtime/ShaderRuntime/Material.h"
#include <algorithm>
#include <map>
#include <type_traits>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Marks the value records kept inline in their entry.
const TransferMetaFlags kInlineValueFlag = 0x200000;
const int kMaterialVersion = 6;
const int kSavedPropertiesVersion = 3;
// Up to this stored version, saved property names were records with one "name" string.
const int kLastNamedKeyVersion = 2;

// Texture references are stored under the texture class's name; the class itself lives in a
// higher area, and the stored form needs nothing of it but that name.
struct StoredTextureClass
{
    static constexpr const char* GetClassNameStatic() { return "Texture"; }
};
typedef PPtr<StoredTextureClass> StoredTextureReference;

struct StoredTexEnv
{
    StoredTextureReference m_Texture;
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    DECLARE_SERIALIZE(TovanTexEnv)
};

template<class TransferFunction>
void StoredTexEnv::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Texture);
    TRANSFER_WITH_FLAGS(m_Scale, kInlineValueFlag);
    TRANSFER_WITH_FLAGS(m_Offset, kInlineValueFlag);
}

StoredTexEnv ToStored(const TovanTexEnv& texEnv)
{
    StoredTexEnv stored;
    stored.m_Texture.SetInstanceID(texEnv.m_Texture.GetInstanceID());
    stored.m_Scale = Vector2f(texEnv.m_Scale[0], texEnv.m_Scale[1]);
    stored.m_Offset = Vector2f(texEnv.m_Offset[0], texEnv.m_Offset[1]);
    return stored;
}
TovanTexEnv FromStored(const StoredTexEnv& stored)
{
    TovanTexEnv texEnv;
    texEnv.m_Texture.SetInstanceID(stored.m_Texture.GetInstanceID());
    texEnv.m_Scale[0] = stored.m_Scale.x;
    texEnv.m_Scale[1] = stored.m_Scale.y;
    texEnv.m_Offset[0] = stored.m_Offset.x;
    texEnv.m_Offset[1] = stored.m_Offset.y;
    return texEnv;
}
float ToStored(float value) { return value; }
float FromStored(float value) { return value; }

// A saved colour: a "ColorRGBA" whose four channels carry meta flag 1.
struct StoredColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER_WITH_FLAGS(r, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(g, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(b, kHideInEditorMask);
        TRANSFER_WITH_FLAGS(a, kHideInEditorMask);
    }
};
StoredColor ToStored(const TovanColor& color) { return StoredColor{color.r, color.g, color.b, color.a}; }
TovanColor FromStored(const StoredColor& color) { return TovanColor{color.r, color.g, color.b, color.a}; }

// One element of a stored map: the name's text and the value.
template<class StoredValue, TransferMetaFlags kValueFlags>
struct StoredEntry
{
    StoredEntry() : first(kMemTempAlloc), second() {}
    core::string first;
    StoredValue second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(first);
        TRANSFER_WITH_FLAGS(second, kValueFlags);
    }
};
typedef StoredEntry<StoredTexEnv, kNoTransferFlags> StoredTexEnvEntry;
typedef StoredEntry<float, kNoTransferFlags> StoredFloatEntry;
typedef StoredEntry<StoredColor, kInlineValueFlag> StoredColorEntry;

template<class Entry, class Value>
void FillStoredEntries(const dynamic_array<TovanPropertySheet::SortedEntry<Value>>& sorted, dynamic_array<Entry>& out)
{
    out.resize(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        const char* name = sorted[i].name.GetName();
        out[i].first = name != nullptr ? name : "";
        out[i].second = ToStored(sorted[i].value);
    }
}

// The first of repeated names is kept.
template<class Map, class Entry>
void InsertStoredEntries(const dynamic_array<Entry>& entries, Map& map)
{
    map.clear();
    for (const Entry& entry : entries)
    {
        FastPropertyName name;
        name.Init(entry.first.c_str());
        // A name the registry refused (the material added too many) keys nothing.
        if (name.IsValid() || entry.first == name.GetName())
            map.emplace(name, FromStored(entry.second));
    }
}

// ---- Reading against a stored type tree ----

// An old key: a record with one "name" string.
struct StoredPropertyNameRecord
{
    StoredPropertyNameRecord() : name(kMemTempAlloc) {}
    core::string name;
    bool read = false;
    static const char* GetTypeString() { return "FastPropertyName"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        read = transfer.DidReadLastProperty();
    }
};

// The working element of a stored map: fields an element lacks keep the values of the element
// before it.
template<class StoredValue, TransferMetaFlags kValueFlags>
struct WorkingEntry
{
    bool namedKeys = false;
    FastPropertyName key;
    StoredValue second;
    static const char* GetTypeString() { return "pair"; }
    void Transfer(SafeBinaryRead& transfer)
    {
        if (namedKeys)
        {
            StoredPropertyNameRecord record;
            transfer.Transfer(record, "first");
            if (record.read)
                key.Init(record.name.c_str());
        }
        else
        {
            core::string text(kMemTempAlloc);
            transfer.Transfer(text, "first");
            if (transfer.DidReadLastProperty())
                key.Init(text.c_str());
        }
        TRANSFER_WITH_FLAGS(second, kValueFlags);
    }
};

template<class StoredValue, TransferMetaFlags kValueFlags, class Map>
void SafeReadSavedMap(SafeBinaryRead& transfer, const char* name, Map& map, bool namedKeys, StoredValue start)
{
    if (transfer.BeginTransfer(name, "map", nullptr, false) == SafeBinaryRead::kFieldNotStored)
        return;
    int32_t count = -1;
    if (transfer.BeginArrayTransfer("Array", "Array", count))
    {
        map.clear();
        WorkingEntry<StoredValue, kValueFlags> working;
        working.namedKeys = namedKeys;
        working.second = start;
        for (int32_t i = 0; i < count; ++i)
        {
            transfer.Transfer(working, "data");
            if (working.key.IsValid())
                map.emplace(working.key, FromStored(working.second));
        }
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
}

void SafeReadSavedProperties(SafeBinaryRead& transfer, TovanPropertySheet& sheet)
{
    const bool namedKeys = transfer.IsVersionSmallerOrEqual(kLastNamedKeyVersion);
    SafeReadSavedMap<StoredTexEnv, kNoTransferFlags>(transfer, "m_TexEnvs", sheet.m_TexEnvs, namedKeys, StoredTexEnv());
    SafeReadSavedMap<float, kNoTransferFlags>(transfer, "m_Floats", sheet.m_Floats, namedKeys, 0.0f);
    SafeReadSavedMap<StoredColor, kInlineValueFlag>(transfer, "m_Colors", sheet.m_Colors, namedKeys, StoredColor());
}

// The override tags as read, ordered by tag text; the first of repeated tags is kept.
typedef std::map<core::string, core::string> StoredTagMap;

void RebuildOverrideTags(const StoredTagMap& tags, dynamic_array<MaterialTagOverride>& overrides)
{
    overrides.clear();
    for (const auto& entry : tags)
    {
        const int32_t tag = ShaderTagNameToID(entry.first);
        // A tag the registry refused (the material added too many) overrides nothing.
        if (tag == 0 && !entry.first.empty())
            continue;
        // An empty value is kept as 0, which counts as no override.
        const int32_t value = ShaderTagNameToID(entry.second);
        auto position = std::lower_bound(overrides.begin(), overrides.end(), tag,
                                         [](const MaterialTagOverride& o, int32_t id) { return o.tag < id; });
        if (position != overrides.end() && position->tag == tag)
            position->value = value;
        else
            overrides.insert(position, MaterialTagOverride{tag, value});
    }
}
}

template<class TransferFunction>
void TovanPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSavedPropertiesVersion);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        SafeReadSavedProperties(transfer, *this);
    }
    else if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        for (auto& entry : m_TexEnvs)
        {
            StoredTextureReference texture;
            texture.SetInstanceID(entry.second.m_Texture.GetInstanceID());
            transfer.Transfer(texture, "m_Texture");
            entry.second.m_Texture.SetInstanceID(texture.GetInstanceID());
        }
    }
    else
    {
        dynamic_array<StoredTexEnvEntry> texEnvs(kMemTempAlloc);
        dynamic_array<StoredFloatEntry> floats(kMemTempAlloc);
        dynamic_array<StoredColorEntry> colors(kMemTempAlloc);
        if constexpr (!TransferFunction::kIsReading)
        {
            dynamic_array<SortedEntry<TovanTexEnv>> sortedTexEnvs(kMemTempAlloc);
            dynamic_array<SortedEntry<float>> sortedFloats(kMemTempAlloc);
            dynamic_array<SortedEntry<TovanColor>> sortedColors(kMemTempAlloc);
            GetTexEnvsSortedByName(sortedTexEnvs);
            GetFloatsSortedByName(sortedFloats);
            GetColorsSortedByName(sortedColors);
            FillStoredEntries(sortedTexEnvs, texEnvs);
            FillStoredEntries(sortedFloats, floats);
            FillStoredEntries(sortedColors, colors);
        }
        transfer.TransferWithTypeString(texEnvs, "m_TexEnvs", "map");
        transfer.TransferWithTypeString(floats, "m_Floats", "map");
        transfer.TransferWithTypeString(colors, "m_Colors", "map");
        if constexpr (TransferFunction::kIsReading)
        {
            InsertStoredEntries(texEnvs, m_TexEnvs);
            InsertStoredEntries(floats, m_Floats);
            InsertStoredEntries(colors, m_Colors);
        }
    }
}

void Material::AddShaderPropertiesBeforeWrite()
{
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->HasFlag(kMaterialDataBuilt))
        return;
    Shader* shader = GetResolvedShaderWithParsedForm();
    if (shader != nullptr && shader->GetParsedForm()->m_DefaultProperties != nullptr)
        m_SavedProperties.AddNewShaderProperties(*shader->GetParsedForm()->m_DefaultProperties);
}

template<class TransferFunction>
void Material::TransferRuntimeTables(TransferFunction& transfer)
{
    StoredTagMap tags;
    dynamic_array<core::string> passes(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        if (m_SharedMaterialData != nullptr)
        {
            for (const MaterialTagOverride& entry : m_SharedMaterialData->m_OverrideTags)
                tags.emplace(ShaderTagIDToName(entry.tag), ShaderTagIDToName(entry.value));
            for (int32_t id : m_SharedMaterialData->m_DisabledPasses)
                passes.push_back(ShaderTagIDToName(id));
        }
    }
    transfer.Transfer(tags, "stringTagMap");
    // The stream aligns after the names' "Array", inside "disabledShaderPasses".
    AlignedInside<dynamic_array<core::string>> storedPasses{passes};
    transfer.Transfer(storedPasses, "disabledShaderPasses");
    if constexpr (TransferFunction::kIsReading)
    {
        SharedMaterialData& data = WritableData();
        RebuildOverrideTags(tags, data.m_OverrideTags);
        data.m_DisabledPasses.clear();
        for (const core::string& name : passes)
        {
            // A pass name the registry refused disables nothing.
            const int32_t id = ShaderTagNameToID(name);
            if (id != 0 || name.empty())
                data.m_DisabledPasses.push_back(id);
        }
    }
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    // Names a read adds to the process-wide registries count against this material alone.
    if constexpr (TransferFunction::kIsReading)
        m_RegistryGrowth = ShaderRegistryGrowth();
    ShaderRegistryGrowthScope growthScope(m_RegistryGrowth);
    transfer.SetVersion(kMaterialVersion);
    if constexpr (TransferFunction::kIsWriting)
        AddShaderPropertiesBeforeWrite();
    Super::Transfer(transfer);
    TRANSFER(m_Shader);
    TRANSFER(m_ShaderKeywords);
    TRANSFER(m_LightmapFlags);
    TRANSFER(m_EnableInstancingVariants);
    TRANSFER_WITH_FLAGS(m_DoubleSidedGI, kAlignBytesFlag);
    TRANSFER(m_CustomRenderQueue);
    TransferRuntimeTables(transfer);
    TRANSFER(m_SavedProperties);
    if constexpr (TransferFunction::kIsReading)
        ReportObjectRegistryGrowth(m_RegistryGrowth, *this, "Material", GetName());
}

IMPLEMENT_TRANSFERS(Material)
