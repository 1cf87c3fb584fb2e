/*
 * Lets a loaded bundle list, unmount and free its archive, by passing each request to the opened
 * reader or to the archive file system.
 */
#include "Modules/AssetBundle/Loading/MountedBundleArchive.h"
#include "Runtime/Files/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Memory/MemoryMacros.h"

MountedBundleArchive::MountedBundleArchive(ArchiveStorageReader* reader, const core::string& mountPath)
    : m_Reader(reader)
    , m_MountPath(mountPath)
{
}

size_t MountedBundleArchive::GetFileCount() const
{
    return m_Reader->GetDirectory().nodes.size();
}

AssetBundleArchive::FileEntry MountedBundleArchive::GetFile(size_t index) const
{
    const ArchiveNode& node = m_Reader->GetDirectory().nodes[index];
    // The path is borrowed from the reader's directory, so it must not be used after Release.
    return {node.path.c_str(), node.flags};
}

void MountedBundleArchive::Unmount()
{
    if (ArchiveRedirectFileSystem* handler = GetArchiveFileSystemHandler())
        handler->UnmountArchive(m_Reader);
}

void MountedBundleArchive::Release()
{
    m_Reader->Release();
    TOVAN_DELETE(this, kMemFile);
}
