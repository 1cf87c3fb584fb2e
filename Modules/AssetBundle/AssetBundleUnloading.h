#pragma once
// Unloading asset bundles: one bundle, or every loaded bundle, with or without the objects that
// were loaded from them. Unloading without the objects keeps them alive without their file.
//
// The bundle leaves the bundle manager first; its mounted archive, its files and its cache
// folder are released through the storage the bundle holds.
//
// Main thread. Object deletion takes the object-creation lock per file.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/ObjectDefines.h"

class Object;

// A mounted, counted archive of a bundle.
class AssetBundleArchive
{
public:
    struct FileEntry
    {
        const char* name;
        uint32_t flags;
    };
    static const uint32_t kSerializedFileFlag = 4;

    virtual const char* GetMountPath() const = 0;
    virtual size_t GetFileCount() const = 0;
    virtual FileEntry GetFile(size_t index) const = 0;
    // Removes the archive from the archive file system.
    virtual void Unmount() = 0;
    // Drops one reference; the last destroys the archive.
    virtual void Release() = 0;

protected:
    virtual ~AssetBundleArchive() = default;
};

// A bundle's link to its files.
struct AssetBundleStorage
{
    // Null once the archive has been released.
    AssetBundleArchive* archive = nullptr;
    // A bundle-cache file that backs the bundle; handed back to the cache on unload.
    core::string cacheFilePath;
    // A file or folder the engine itself created for this bundle (a decompressed copy inside its
    // own temporary or in-memory folder), recorded when it was created; deleted on unload. Never a
    // path the game gave: a bundle opened in place leaves this empty.
    core::string engineTemporaryPath;
};

class AssetBundle;

// Unloading a bundle a second time logs "Resource file has already been unloaded." and changes
// nothing else.
void UnloadAssetBundle(AssetBundle& bundle, bool unloadLoadedObjects);
void UnloadAllAssetBundles(bool unloadLoadedObjects);

// Appends what the finished asset requests still hold, for the unused-asset collection to keep;
// nothing while the bundle manager does not exist.
void CollectRequestedBundleObjects(dynamic_array<InstanceID>& ids);
