#pragma once
// The engine's own assets, shipped in one serialized file: for each its name, class and local
// identifier in that file. Objects are loaded on the first request. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/ObjectDefines.h"

class Object;
struct RTTI;

// The path under which the persistent manager knows the built-in resource file.
extern const char* const kBuiltinResourceFilePath;

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;   // not copied
        const RTTI* type;   // null when the class is not part of the program
        int64_t localIdentifier;
        InstanceID instanceID;
    };

    BuiltinResourceManager();

    // Registers the fixed table against the built-in resource file and sorts it.
    void InitializeResources();
    InstanceID RegisterResource(int64_t localIdentifier, const char* name, const RTTI* type);
    // 0 when there is no resource of exactly this class under the name.
    InstanceID FindInstanceID(const RTTI* type, const core::string& name) const;
    // The object, loaded on demand; null (with an error) when it cannot be had as that class.
    Object* GetResource(const RTTI* type, const core::string& name);
    // Destroys every built-in object in memory and forgets the table.
    void DestroyAllResources();

    const dynamic_array<Resource>& GetResources() const { return m_Resources; }
    bool AreResourcesAvailable() const { return m_ResourcesAvailable; }

private:
    dynamic_array<Resource> m_Resources;
    core::string m_ResourceFile;
    bool m_ResourcesAvailable;
};

void CreateBuiltinResourceManager();
void DestroyBuiltinResourceManager();
BuiltinResourceManager& GetBuiltinResourceManager();
BuiltinResourceManager* GetBuiltinResourceManagerPtr();
void InitializeBuiltinResources();

// The table itself: local identifier, name and class name of every built-in resource, in the
// order of the identifiers (for the tools that write the file).
struct BuiltinResourceDescription
{
    int64_t localIdentifier;
    const char* name;
    const char* className;
};
const BuiltinResourceDescription* GetBuiltinResourceTable(size_t& count);
