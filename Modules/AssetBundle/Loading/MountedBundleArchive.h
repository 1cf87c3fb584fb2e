#pragma once
// A loaded bundle's archive: the opened reader, mounted in the "archive:/" handler under the
// bundle's folder name, seen by the bundle through AssetBundleArchive. Owns the reader's
// reference; Release unmounts nothing (the unloading unmounts first) and frees both.
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Runtime/Core/Containers/String.h"

class ArchiveStorageReader;

class MountedBundleArchive final : public AssetBundleArchive
{
public:
    // Takes over the caller's reference to the reader; mountPath is "archive:/<folder>".
    MountedBundleArchive(ArchiveStorageReader* reader, const core::string& mountPath);

    const char* GetMountPath() const override { return m_MountPath.c_str(); }
    size_t GetFileCount() const override;
    FileEntry GetFile(size_t index) const override;
    void Unmount() override;
    void Release() override;

    ArchiveStorageReader* GetReader() const { return m_Reader; }

    ~MountedBundleArchive() override = default;

private:
    ArchiveStorageReader* m_Reader;
    core::string m_MountPath;
};
