#pragma once
// Bundle loads from a file at a path and byte offset, asynchronously through background jobs and
// the preload manager, or synchronously on the calling thread. An archive that can be read in
// place is opened where it lies; one that cannot is read in chunks and converted.
#include "Modules/AssetBundle/Loading/AssetBundleLoadOperation.h"

class AssetBundleLoadFromFileOperation : public AssetBundleLoadOperation
{
public:
    explicit AssetBundleLoadFromFileOperation(MemLabelIdentifier label);

    // The path, and its last component as the bundle's name in messages.
    void SetPath(const core::string& path);
    const core::string& GetPath() const { return m_Path; }

    // Schedules the open on a background worker; the operation then goes to the preload queue.
    void LoadAsync();
    // Afterwards the caller reads GetAssetBundleInstanceID (0 on failure) and drops its reference.
    void LoadSync();

    // kOpenedInPlace, kNeedsConversion or kOpenFailed.
    int32_t OpenInPlace();

    uint64_t m_Offset = 0;

private:
    static void OpenJob(void* operation);
    // An archive that needs converting is refused for now with code 9.
    void RefuseConversion();

    core::string m_Path;
};
