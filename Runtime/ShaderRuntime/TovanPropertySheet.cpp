#include "Runtime/ShaderRuntime/TovanPropertySheet.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
SavedTextureHooks s_SavedTextureHooks = {};
const HookSlotName kSavedTextureHooksSlots[] = {
    HOOK_SLOT(SavedTextureHooks, resolve),
    HOOK_SLOT(SavedTextureHooks, getInstanceID),
};
RegisterHookTable s_SavedTextureHooksRegistration("SavedTextureHooks", s_SavedTextureHooks, kSavedTextureHooksSlots);

template<class Map, class Value>
void CopySortedByName(const Map& map, dynamic_array<TovanPropertySheet::SortedEntry<Value>>& out)
{
    out.clear();
    out.reserve(map.size());
    for (const auto& entry : map)
        out.push_back(TovanPropertySheet::SortedEntry<Value>{entry.first, entry.second});
    std::sort(out.begin(), out.end(), [](const TovanPropertySheet::SortedEntry<Value>& a, const TovanPropertySheet::SortedEntry<Value>& b) {
        return PropertyNameTextLess(a.name, b.name);
    });
}

bool SheetDeclares(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, FastPropertyName name)
{
    for (int32_t i = sheet.GetRangeBegin(kind); i < sheet.GetRangeEnd(kind); ++i)
        if (sheet.GetName(i).index == name.index)
            return true;
    return false;
}
}

bool PropertyNameTextLess(const FastPropertyName& a, const FastPropertyName& b)
{
    const char* textA = a.GetName();
    const char* textB = b.GetName();
    return std::strcmp(textA != nullptr ? textA : "", textB != nullptr ? textB : "") < 0;
}

void SetSavedTextureHooks(const SavedTextureHooks* hooks)
{
    if (hooks != nullptr)
        InstallHooks(s_SavedTextureHooks, *hooks);
    else
        ClearHooks(s_SavedTextureHooks);
}

const Texture* ResolveSavedTexture(const PPtr<Texture>& texture)
{
    if (texture.GetInstanceID() == kInstanceIDNone || s_SavedTextureHooks.resolve == nullptr)
        return nullptr;
    return s_SavedTextureHooks.resolve(texture.GetInstanceID());
}

InstanceID GetSavedTextureInstanceID(const Texture* texture)
{
    if (texture == nullptr || s_SavedTextureHooks.getInstanceID == nullptr)
        return kInstanceIDNone;
    return s_SavedTextureHooks.getInstanceID(*texture);
}

void TovanPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    for (const auto& entry : m_Floats)
        if (SheetDeclares(sheet, kShaderPropFloat, entry.first))
            sheet.SetFloat(entry.first, entry.second, 0);
    for (const auto& entry : m_Colors)
    {
        if (!SheetDeclares(sheet, kShaderPropVector, entry.first))
            continue;
        const Vector4f color(entry.second.r, entry.second.g, entry.second.b, entry.second.a);
        sheet.SetVector(entry.first, &color, 0);
    }
    for (const auto& entry : m_TexEnvs)
    {
        if (!SheetDeclares(sheet, kShaderPropTexture, entry.first))
            continue;
        const Texture* texture = ResolveSavedTexture(entry.second.m_Texture);
        TexturePropertyNames names;
        names.name = entry.first;
        sheet.SetTextureWithScaleOffset(names, texture, entry.second.m_Scale, entry.second.m_Offset);
    }
}

bool TovanPropertySheet::AddNewShaderProperties(const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int32_t i = sheet.GetRangeBegin(kShaderPropFloat); i < sheet.GetRangeEnd(kShaderPropFloat); ++i)
        added |= m_Floats.emplace(sheet.GetName(i), sheet.GetFloatAt(i)).second;
    for (int32_t i = sheet.GetRangeBegin(kShaderPropVector); i < sheet.GetRangeEnd(kShaderPropVector); ++i)
    {
        if ((sheet.GetDescriptor(i) & kShaderPropCompanionBit) != 0)
            continue;   // texture companions are derived, never saved
        const Vector4f color = sheet.GetColor(i);
        added |= m_Colors.emplace(sheet.GetName(i), TovanColor{color.x, color.y, color.z, color.w}).second;
    }
    for (int32_t i = sheet.GetRangeBegin(kShaderPropTexture); i < sheet.GetRangeEnd(kShaderPropTexture); ++i)
    {
        if (m_TexEnvs.find(sheet.GetName(i)) != m_TexEnvs.end())
            continue;
        TovanTexEnv texEnv;
        const TexturePropertyEntry* entry = sheet.GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(sheet.GetDescriptor(i))));
        if (entry->scaleOffsetCompanion >= 0)
        {
            const Vector4f st = sheet.GetVectorAt(sheet.GetRangeBegin(kShaderPropVector) + entry->scaleOffsetCompanion);
            texEnv.m_Scale[0] = st.x;
            texEnv.m_Scale[1] = st.y;
            texEnv.m_Offset[0] = st.z;
            texEnv.m_Offset[1] = st.w;
        }
        m_TexEnvs.emplace(sheet.GetName(i), texEnv);
        added = true;
    }
    return added;
}

void TovanPropertySheet::AddMissingProperties(const TovanPropertySheet& other)
{
    for (const auto& entry : other.m_Floats)
        m_Floats.emplace(entry.first, entry.second);
    for (const auto& entry : other.m_Colors)
        m_Colors.emplace(entry.first, entry.second);
    for (const auto& entry : other.m_TexEnvs)
        m_TexEnvs.emplace(entry.first, entry.second);
}

void TovanPropertySheet::GetFloatsSortedByName(dynamic_array<SortedEntry<float>>& out) const
{
    CopySortedByName(m_Floats, out);
}

void TovanPropertySheet::GetColorsSortedByName(dynamic_array<SortedEntry<TovanColor>>& out) const
{
    CopySortedByName(m_Colors, out);
}

void TovanPropertySheet::GetTexEnvsSortedByName(dynamic_array<SortedEntry<TovanTexEnv>>& out) const
{
    CopySortedByName(m_TexEnvs, out);
}
