#pragma once
// The handler named "Archive": serves the files inside the archives mounted in it, under a root
// path. The archive container (Runtime/Files/Archive) implements it.
#include "Runtime/Files/FileSystemHandler.h"

class ArchiveStorageReader;

class ArchiveFileSystem : public FileSystemHandler
{
public:
    const char* GetName() override { return "Archive"; }
    // Opens the archive file, reads its header and adds it; false when it cannot be read.
    virtual bool MountArchiveFile(const char* archivePath, const char* options) = 0;
    // Removes the archive that was mounted from that path.
    virtual void UnmountArchiveFile(const char* archivePath) = 0;
    virtual bool HasMountedArchives() = 0;
    // A reader the caller opened and keeps owning, served under its mount prefix.
    virtual bool MountArchive(ArchiveStorageReader* reader) = 0;
    // True also when the reader was not mounted.
    virtual bool UnmountArchive(ArchiveStorageReader* reader) = 0;
};

// Makes an archive handler over a root path, allocated under the given label (the caller
// destroys it under that label).
ArchiveFileSystem* CreateArchiveFileSystem(const char* root, MemLabelIdentifier label);
