#pragma once
// The registry through which the engine finds shaders by name (manager slot 4), loaded with the
// global managers. Old names of built-in shaders find their replacements through a fixed table.
// Threads: main thread; the registry changes only while the managers load and through the adds.
#include <cstdint>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Shader;

// Shader references to names, with a name index kept in step with it.
struct NameToObjectMap
{
    struct ByInstanceID
    {
        bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
    };
    std::map<PPtr<Shader>, core::string, ByInstanceID> m_ObjectToName;
    // Unsigned bytes; a prefix before the longer names it begins.
    struct ByteOrder
    {
        bool operator()(const core::string& a, const core::string& b) const;
    };
    // Entries of one name in the order they were added.
    std::multimap<core::string, InstanceID, ByteOrder> m_NameToObject;

    // The shader is known under this one name afterwards, after the earlier shaders of the name.
    void Add(const core::string& name, InstanceID id);
    // Rebuilds the name index from m_ObjectToName, in increasing instance id.
    void RebuildNameIndex();
    // Among the entries of a name: the last one that is not hidden-and-unsaved, else the first.
    Shader* Find(const core::string& name) const;

    DECLARE_SERIALIZE(NameToObjectMap)
};

class ScriptMapper : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)
public:
    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    Shader* FindShader(const core::string& name) const;
    void AddShaderWithName(const core::string& name, PPtr<Shader> shader);
    // Under the shader's own name; the shader must not be null.
    void AddShader(Shader& shader);

    const NameToObjectMap& GetShaders() const { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

// The manager in slot 4, or null before the global managers are loaded.
ScriptMapper* GetScriptMapperPtr();
ScriptMapper& GetScriptMapper();

// The new name of an old built-in shader name (exact, case-sensitive), or null.
const char* GetLegacyShaderRename(const char* name);

// A shader a shader names (fallback, dependency, pass taken by name). With searchReferencesOnly
// only `references` is searched; otherwise the registry, and the found shader is added to
// `references`. A shader needing parsing is parsed first.
Shader* FindReferencedShader(const core::string& name, dynamic_array<PPtr<Shader>>& references, bool searchReferencesOnly);
