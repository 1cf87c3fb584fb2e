#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDeletionBatch.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
bool IsSerializedFile(const AssetBundleArchive::FileEntry& entry)
{
    return (entry.flags & AssetBundleArchive::kSerializedFileFlag) != 0;
}

core::string SerializedFilePath(const AssetBundleArchive& archive, const AssetBundleArchive::FileEntry& entry)
{
    core::string path(kMemTempAlloc);
    const char* mount = archive.GetMountPath();
    JoinPathInto(mount, std::strlen(mount), entry.name, std::strlen(entry.name), path);
    return path;
}

// The loaded objects of the file are deleted; the bundle object itself stays for its owner to
// destroy, even when it was loaded from one of its own files.
void DeleteLoadedObjectsOfFile(PersistentManager& manager, const char* path, InstanceID bundleId)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    manager.GetInstanceIDsOfFile(path, ids);
    ids.erase(std::remove(ids.begin(), ids.end(), bundleId), ids.end());
    DeleteObjectsByInstanceID(ids.data(), ids.size());
}

void ForgetSerializedFiles(const AssetBundleArchive& archive, bool unloadLoadedObjects, InstanceID bundleId)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    for (size_t i = 0; i < archive.GetFileCount(); ++i)
    {
        const AssetBundleArchive::FileEntry entry = archive.GetFile(i);
        if (!IsSerializedFile(entry))
            continue;
        const core::string path = SerializedFilePath(archive, entry);
        if (manager != nullptr)
        {
            if (unloadLoadedObjects)
                DeleteLoadedObjectsOfFile(*manager, path.c_str(), bundleId);
            (void)manager->ForgetInstanceIDsOfFile(path.c_str());
        }
    }
}

void UnloadSerializedFileStreams(const AssetBundleArchive& archive)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return;
    for (size_t i = 0; i < archive.GetFileCount(); ++i)
    {
        const AssetBundleArchive::FileEntry entry = archive.GetFile(i);
        if (IsSerializedFile(entry))
            manager->UnloadStream(SerializedFilePath(archive, entry).c_str());
    }
}

// Texture uploads may still read the bundle's files: they finish before the files close, so that
// the archive is never freed under a read.
void CloseFilesAfterTheirUploads(const AssetBundleArchive& archive)
{
    for (size_t i = 0; i < archive.GetFileCount(); ++i)
        FinishUploadsAndCloseFile(SerializedFilePath(archive, archive.GetFile(i)));
}

// Only what the engine recorded as its own is deleted, and never an empty or climbing path: a
// relative or empty path would name the working directory (the data folder) once made absolute.
void DeleteEngineTemporaryPath(const core::string& path)
{
    if (path.empty())
        return;
    const bool inMemoryFileSystem = std::strncmp(path.c_str(), "mem:/", 5) == 0;
    if (PathHasParentComponent(path.c_str()) || (path[0] != '/' && !inMemoryFileSystem))
    {
        ErrorStringFormat("Refusing to delete the asset bundle's temporary path '%s': it is not an absolute path of the engine's own.", path.c_str());
        return;
    }
    (void)DeletePathIfExists(path.c_str(), true);
}

void ReleaseBackingFile(AssetBundleStorage& storage)
{
    if (!storage.cacheFilePath.empty())
        GetCachingManager().ReleaseInUse(storage.cacheFilePath);
    DeleteEngineTemporaryPath(storage.engineTemporaryPath);
    storage.cacheFilePath.clear();
    storage.engineTemporaryPath.clear();
}
}

void UnloadAssetBundle(AssetBundle& bundle, bool unloadLoadedObjects)
{
    // Out of the manager before anything is destroyed, so no lookup finds a bundle going away.
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->UnregisterAssetBundle(&bundle);
    AssetBundleStorage* storage = &bundle.GetStorage();
    if (storage->archive == nullptr)
    {
        ErrorString("Resource file has already been unloaded.");
        return;
    }
    AssetBundleArchive& archive = *storage->archive;
    ForgetSerializedFiles(archive, unloadLoadedObjects, bundle.GetInstanceID());
    if (bundle.IsPersistent())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->DetachObjectFromFile(bundle.GetInstanceID(), false);
        bundle.SetIsPersistent(false);
    }
    UnloadSerializedFileStreams(archive);
    CloseFilesAfterTheirUploads(archive);
    archive.Unmount();
    storage->archive = nullptr;
    archive.Release();
    ReleaseBackingFile(*storage);
}

void UnloadAllAssetBundles(bool unloadLoadedObjects)
{
    AssetBundleManager* manager = GetAssetBundleManager();
    if (manager == nullptr)
        return;
    dynamic_array<AssetBundleManager::LoadedBundle> bundles(kMemTempAlloc);
    manager->GetLoadedAssetBundles(bundles);
    for (const AssetBundleManager::LoadedBundle& loaded : bundles)
        UnloadAssetBundle(*loaded.bundle, unloadLoadedObjects);
}

void CollectRequestedBundleObjects(dynamic_array<InstanceID>& ids)
{
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->CollectRequestedObjects(ids);
}
