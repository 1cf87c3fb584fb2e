/*
 * Finds shaders by name, either in the registry kept by the global manager or in a caller's list
 * of references. NameToObjectMap holds one name per shader and a second index from names to
 * instance ids; adds, reads and remaps that write back update both. Ids are turned into shaders at
 * lookup, so an entry whose object is gone or of another type is passed over. FindReferencedShader
 * joins the two sources.
 */
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include <cstring>
#include <type_traits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(ScriptMapper, {.persistentTypeID = 94})

namespace
{
// Internal, hidden and never-saved objects carry all of these hide flags.
const uint32_t kHiddenUnsavedFlags = 61;

bool SameText(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The registry and the dependency lists come from data files: an entry that is not a shader is
// skipped rather than used as one.
Shader* ResolveShaderEntry(InstanceID id, const char* listName)
{
    if (id == kInstanceIDNone)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    if (object == nullptr)
        return nullptr;
    if (!object->IsDerivedFrom(Shader::GetTypeStatic()))
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, id, "An entry of the %s refers to a %s, not a shader; skipped", listName, object->GetType()->className);
        return nullptr;
    }
    return static_cast<Shader*>(object);
}
}

// The common prefix decides, and length only breaks a tie: "Sky" and "Skybox" agree in 3 bytes,
// then 3 < 6 puts "Sky" first.
bool NameToObjectMap::ByteOrder::operator()(const core::string& a, const core::string& b) const
{
    size_t common = a.size() < b.size() ? a.size() : b.size();
    int order = memcmp(a.c_str(), b.c_str(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

void NameToObjectMap::Add(const core::string& name, InstanceID id)
{
    // The index is keyed by name, so the shader's earlier entry is found by walking it; left
    // there, the old name would still match.
    for (auto it = m_NameToObject.begin(); it != m_NameToObject.end();)
        it = it->second == id ? m_NameToObject.erase(it) : std::next(it);
    PPtr<Shader> key = PPtr<Shader>::FromInstanceID(id);
    // emplace leaves an existing key untouched, so without this erase the new name would be
    // ignored.
    m_ObjectToName.erase(key);
    m_ObjectToName.emplace(key, name);
    m_NameToObject.emplace(name, id);
}

void NameToObjectMap::RebuildNameIndex()
{
    m_NameToObject.clear();
    // The order of adds is lost here: ids added as 20, 10 under one name come back as 10, 20,
    // which can change what Find picks.
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.emplace(entry.second, entry.first.GetInstanceID());
}

Shader* NameToObjectMap::Find(const core::string& name) const
{
    Shader* result = nullptr;
    auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = ResolveShaderEntry(it->second, "shader name registry");
        if (shader == nullptr)
            continue;
        // Flags 60 lack one bit of 61 (60 & 61 = 60), so such a shader still counts as visible.
        // For hidden A, visible B, hidden C the result becomes A, then B, and stays B.
        if (result == nullptr || (shader->GetHideFlags() & kHiddenUnsavedFlags) != kHiddenUnsavedFlags)
            result = shader;
    }
    return result;
}

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ObjectToName);
    if constexpr (TransferFunction::kIsReading)
        RebuildNameIndex();
    // A remap that writes back changes the keys in place: both containers are put in order again
    // so that lookups keep finding the remapped shaders.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        if (transfer.AssignsReferences())
        {
            // Walking the map compares no keys, so it works although the changed keys are out of
            // order. If two keys now share an id, the first name met is kept.
            std::map<PPtr<Shader>, core::string, ByInstanceID> ordered;
            for (auto& entry : m_ObjectToName)
                ordered.emplace(entry.first, entry.second);
            m_ObjectToName.swap(ordered);
            RebuildNameIndex();
        }
}

Shader* ScriptMapper::FindShader(const core::string& name) const
{
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    // Tried second, so a registered shader that still bears the old name wins over its
    // replacement.
    const char* renamed = GetLegacyShaderRename(name.c_str());
    return renamed != nullptr ? m_Shaders.Find(core::string(renamed)) : nullptr;
}

void ScriptMapper::AddShaderWithName(const core::string& name, PPtr<Shader> shader)
{
    m_Shaders.Add(name, shader.GetInstanceID());
}

void ScriptMapper::AddShader(Shader& shader)
{
    m_Shaders.Add(shader.GetShaderName(), shader.GetInstanceID());
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Judged on the flag the object holds before it is read.
    if (!(transfer.HasFlag(kDontReadObjectsFromDiskBeforeWriting) && !m_PreloadShaders))
        TRANSFER(m_Shaders);
    TRANSFER(m_PreloadShaders);
}

IMPLEMENT_TRANSFERS(ScriptMapper)

ScriptMapper* GetScriptMapperPtr()
{
    Object* manager = GetManagerFromContext(kScriptMapperSlot);
    return manager != nullptr && manager->IsDerivedFrom(ScriptMapper::GetTypeStatic()) ? static_cast<ScriptMapper*>(manager) : nullptr;
}

ScriptMapper& GetScriptMapper()
{
    return ManagerOrDefaults(GetScriptMapperPtr(), "The script mapper was asked for before it was loaded; its defaults are used.");
}

Shader* FindReferencedShader(const core::string& name, dynamic_array<PPtr<Shader>>& references, bool searchReferencesOnly)
{
    if (searchReferencesOnly)
    {
        // Both names are tested in one pass, so the first match in list order wins, even if a
        // later reference has the exact name.
        const char* renamed = GetLegacyShaderRename(name.c_str());
        for (const PPtr<Shader>& reference : references)
        {
            Shader* shader = ResolveShaderEntry(reference.GetInstanceID(), "references of a shader");
            if (shader == nullptr)
                continue;
            // Parse takes the name from the stored description, so it has to run before the
            // comparison below.
            if (shader->NeedsParsing())
                shader->EnsureParsed();
            if (SameText(shader->GetShaderName(), name) || (renamed != nullptr && strcmp(shader->GetShaderName().c_str(), renamed) == 0))
                return shader;
        }
        return nullptr;
    }

    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    if (shader == nullptr)
        return nullptr;
    if (shader->NeedsParsing())
        shader->EnsureParsed();
    for (const PPtr<Shader>& reference : references)
        if (reference.GetInstanceID() == shader->GetInstanceID())
            return shader;
    references.push_back(PPtr<Shader>(shader));
    return shader;
}
