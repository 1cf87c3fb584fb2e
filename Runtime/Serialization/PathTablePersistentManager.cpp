/*
 * Numbers files by their path and owns the one persistent manager of the program. A map from
 * lower-cased path to index works together with a list of the paths as first given, and each new
 * index also gets a stream slot and reference tables in the base class. Indices are not taken
 * back, so one stays valid as long as the manager lives. Creating the manager installs the hooks
 * through which the object model reaches it; destroying it clears them first.
 */
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Transfer/StoredValueConversions.h"
#include <map>

struct PathTablePersistentManager::PathMap
{
    typedef std::pair<const core::string, int32_t> Entry;
    // Keys are lower-cased paths, values are positions in m_Paths.
    std::map<core::string, int32_t, std::less<core::string>, stl_allocator<Entry, kMemManager>> byFoldedPath;
};

PathTablePersistentManager::PathTablePersistentManager()
    : m_PathMap(TOVAN_NEW(PathMap, kMemManager)()), m_Paths(kMemManager)
{
}

PathTablePersistentManager::~PathTablePersistentManager()
{
    TOVAN_DELETE(m_PathMap, kMemManager);
}

// "Data/Level0" and "data/level0" share one index, and GetPathName answers the spelling of the
// first call. Without create, an unknown path gives -1 and is not registered.
int32_t PathTablePersistentManager::FindFileIndex(const char* path, bool create)
{
    core::string folded = ToLower(core::string(path));
    auto found = m_PathMap->byFoldedPath.find(folded);
    if (found != m_PathMap->byFoldedPath.end())
        return found->second;
    if (!create)
        return -1;
    // The index is the size before the push, and the base class arrays grow by one along with
    // m_Paths, so one index fits them all. Growing may move the stream slots, so no reference to a
    // slot may be kept across a call that creates.
    int32_t index = int32_t(m_Paths.size());
    m_PathMap->byFoldedPath.emplace(folded, index);
    m_Paths.push_back(core::string(path));
    AddStreamForNewIndex();
    return index;
}

// Only the path of the reference decides the index.
int32_t PathTablePersistentManager::FindFileIndexOfReference(const ExternalFileReference& reference, bool create)
{
    return FindFileIndex(reference.path.c_str(), create);
}

core::string PathTablePersistentManager::GetPathName(int32_t fileIndex)
{
    // The empty text for an index out of range tells GetOrOpenStream that there is nothing to
    // open.
    if (fileIndex < 0 || size_t(fileIndex) >= m_Paths.size())
        return core::string();
    return m_Paths[fileIndex];
}

ExternalFileReference PathTablePersistentManager::GetFileReference(int32_t fileIndex)
{
    ExternalFileReference reference;
    reference.path = GetPathName(fileIndex);
    return reference;
}

// ---- The one instance ----------------------------------------------------------------------

static PersistentManager* s_PersistentManager = nullptr;

// The hooks are plain functions without an object, so they go through the static pointer and may
// run only while the manager exists.
static Object* HookReadObject(InstanceID id) { return s_PersistentManager->ReadObject(id); }
static void HookDetachObjectFromFile(InstanceID id, bool recordRemoval) { s_PersistentManager->DetachObjectFromFile(id, recordRemoval); }
static Object* HookPreallocateObjectThreaded(InstanceID id) { return s_PersistentManager->PreallocateObjectThreaded(id); }
static Object* HookFindLoadedThreadedObject(InstanceID id) { return s_PersistentManager->FindLoadedThreadedObject(id); }
static bool HookIsObjectAvailable(InstanceID id) { return s_PersistentManager->IsObjectAvailable(id); }
static InstanceID HookLocalReferenceToInstanceID(int32_t fileID, int64_t pathID)
{
    return s_PersistentManager->LocalReferenceToInstanceIDForReadingFile(fileID, pathID);
}
static void HookInstanceIDToLocalReference(InstanceID id, int32_t* fileID, int64_t* pathID)
{
    s_PersistentManager->InstanceIDToLocalReference(id, *fileID, *pathID);
}

PersistentManager& CreatePersistentManager()
{
    if (s_PersistentManager == nullptr)
    {
        // The pointer must be set before a hook is installed, since each hook uses it unchecked. A
        // second call of this function finds it set and installs nothing again.
        s_PersistentManager = TOVAN_NEW(PathTablePersistentManager, kMemManager)();
        PersistentManagerHooks& hooks = GetPersistentManagerHooks();
        InstallHook(hooks.readObject, &HookReadObject);
        InstallHook(hooks.detachObjectFromFile, &HookDetachObjectFromFile);
        InstallHook(hooks.preallocateObjectThreaded, &HookPreallocateObjectThreaded);
        InstallHook(hooks.findLoadedThreadedObject, &HookFindLoadedThreadedObject);
        InstallHook(hooks.isObjectAvailable, &HookIsObjectAvailable);
        InstallHook(hooks.localReferenceToInstanceID, &HookLocalReferenceToInstanceID);
        InstallHook(hooks.instanceIDToLocalReference, &HookInstanceIDToLocalReference);
        RegisterAllStoredValueConversions();
    }
    return *s_PersistentManager;
}

void DestroyPersistentManager()
{
    // Cleared before the delete so that the object model can no longer call into a manager that is
    // going away.
    ClearHooks(GetPersistentManagerHooks());
    TOVAN_DELETE(s_PersistentManager, kMemManager);
    s_PersistentManager = nullptr;
}

// Needs an existing manager; GetPersistentManagerPtr answers null when there is none.
PersistentManager& GetPersistentManager() { return *s_PersistentManager; }
PersistentManager* GetPersistentManagerPtr() { return s_PersistentManager; }
