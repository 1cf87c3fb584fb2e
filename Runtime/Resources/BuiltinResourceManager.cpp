/*
 * Keeps the table of built-in resources and turns a class and a name into a loaded object.
 * InitializeResources fills and sorts the table, FindInstanceID searches it, and GetResource takes
 * the object from memory or has the persistent manager read it. One global manager serves all
 * callers; the registration below ties its creation and destruction to runtime initialization and
 * cleanup, and it must exist before InitializeBuiltinResources is called.
 */
#include "Runtime/Resources/BuiltinResourceManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/PersistentManager.h"

const char* const kBuiltinResourceFilePath = "Library/tovan default resources";

namespace
{
BuiltinResourceManager* s_BuiltinResourceManager = nullptr;

// Lighting asks for it before the table is registered.
const char* const kResourceServedEarly = "Soft.psd";

void CreateBuiltinResourceManagerAtInitialize(void*)
{
    CreateBuiltinResourceManager();
}

void DestroyBuiltinResourceManagerAtCleanup(void*)
{
    DestroyBuiltinResourceManager();
}

RegisterRuntimeInitializeAndCleanup s_BuiltinResourceManagerRegistration(CreateBuiltinResourceManagerAtInitialize, DestroyBuiltinResourceManagerAtCleanup, 0);

// A missing class sorts first, then by persistent type id.
int CompareResourceClass(const RTTI* a, const RTTI* b)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    return a->persistentTypeID < b->persistentTypeID ? -1 : (a->persistentTypeID > b->persistentTypeID ? 1 : 0);
}

// Name (unsigned bytes), then class.
bool ResourceOrderedBefore(const BuiltinResourceManager::Resource& r, const char* name, const RTTI* type)
{
    int byName = std::strcmp(r.name, name);
    // Entries that share a name end up side by side, ordered by class, so one name can serve
    // several classes.
    return byName != 0 ? byName < 0 : CompareResourceClass(r.type, type) < 0;
}
}

BuiltinResourceManager::BuiltinResourceManager() : m_Resources(kMemResource), m_ResourceFile(kMemString), m_ResourcesAvailable(false)
{
}

void BuiltinResourceManager::InitializeResources()
{
    m_ResourceFile = kBuiltinResourceFilePath;
    m_ResourcesAvailable = true;
    size_t count = 0;
    const BuiltinResourceDescription* table = GetBuiltinResourceTable(count);
    // A class name that finds no type still gets an entry, but FindInstanceID does not return it.
    for (size_t i = 0; i < count; ++i)
        (void)RegisterResource(table[i].localIdentifier, table[i].name, FindTypeByName(table[i].className));
    // FindInstanceID searches by halving with this same comparison, so the two must stay in step.
    std::sort(m_Resources.begin(), m_Resources.end(),
        [](const Resource& a, const Resource& b) { return ResourceOrderedBefore(a, b.name, b.type); });
}

InstanceID BuiltinResourceManager::RegisterResource(int64_t localIdentifier, const char* name, const RTTI* type)
{
    // The id depends on m_ResourceFile, which has to be set before. The entry is appended
    // unsorted, so the table needs sorting before the next search.
    InstanceID id = GetPersistentManager().GetInstanceIDFromPathAndLocalID(m_ResourceFile.c_str(), localIdentifier);
    m_Resources.push_back(Resource{name, type, localIdentifier, id});
    return id;
}

InstanceID BuiltinResourceManager::FindInstanceID(const RTTI* type, const core::string& name) const
{
    if (type == nullptr)
        return kInstanceIDNone;
    // Finds the first entry not ordered before the request. With A of type 1, A of type 3 and B of
    // type 1, asking for A of type 3 lands on the second entry; asking for A of type 5 lands on B,
    // which the name check below rejects.
    const Resource* it = std::partition_point(m_Resources.begin(), m_Resources.end(),
        [&](const Resource& r) { return ResourceOrderedBefore(r, name.c_str(), type); });
    if (it == m_Resources.end() || std::strcmp(it->name, name.c_str()) != 0 || it->type == nullptr || it->type->persistentTypeID != type->persistentTypeID)
        return kInstanceIDNone;
    return it->instanceID;
}

Object* BuiltinResourceManager::GetResource(const RTTI* type, const core::string& name)
{
    // Until InitializeResources has run, other names get null without the error logged below.
    if (!m_ResourcesAvailable && name != kResourceServedEarly)
        return nullptr;
    InstanceID id = FindInstanceID(type, name);
    if (id != kInstanceIDNone)
    {
        Object* object = FindObjectInIdMap(id);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(id);
        // An object of the wrong class ends in the same error as one that could not be read.
        if (object != nullptr && object->IsDerivedFrom(type))
            return object;
    }
    core::string message("The resource ");
    message += name;
    message += " could not be loaded from the resource file!";
    ErrorString(message.c_str());
    return nullptr;
}

void BuiltinResourceManager::DestroyAllResources()
{
    // Looks in memory only, so nothing is loaded just to be destroyed. The ids come from the
    // table, which is why it is cleared last.
    for (const Resource& resource : m_Resources)
        if (Object* object = FindObjectInIdMap(resource.instanceID))
            DestroySingleObject(object);
    m_Resources.clear();
}

void CreateBuiltinResourceManager()
{
    if (s_BuiltinResourceManager == nullptr)
        s_BuiltinResourceManager = TOVAN_NEW(BuiltinResourceManager, kMemResource)();
}

void DestroyBuiltinResourceManager()
{
    if (s_BuiltinResourceManager == nullptr)
        return;
    TOVAN_DELETE(s_BuiltinResourceManager, kMemResource);
    // Back to null, so that a second destroy does nothing and a later create makes a new manager.
    s_BuiltinResourceManager = nullptr;
}

BuiltinResourceManager* GetBuiltinResourceManagerPtr()
{
    return s_BuiltinResourceManager;
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    // Not checked for null: valid only between creation and destruction.
    // GetBuiltinResourceManagerPtr lets a caller test for that.
    return *s_BuiltinResourceManager;
}

void InitializeBuiltinResources()
{
    GetBuiltinResourceManager().InitializeResources();
}
