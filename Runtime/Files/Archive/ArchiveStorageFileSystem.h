#pragma once
// The "Archive" handler over archive containers: every node of a mounted archive can be opened,
// read, sized, tested and listed by path like a local file; nothing can be written.
//
// A node is reached by the handler's prefix (or the folder that holds its archive file) followed
// by the node's path; its key in the node map is the mounting reader's mount prefix followed
// directly by the node path. When two mounted archives hold one key the later one serves it, and
// unmounting either gives the key back to the other: each key keeps the stack of its mappings.
//
// Every member except the prefix is guarded by one recursive mutex, taken by every operation
// that reads them (mounts, lookups, listings, ownership tests). Reads, seeks and closes through an
// open file go to its ArchiveFileAccessor and its reader without it.
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveStorageReader;
class MemoryFileSystem;
struct ArchiveNode;
struct ArchiveMountTables;

class ArchiveStorageFileSystem : public ArchiveFileSystem
{
public:
    // The prefix is kept without one trailing '/' ("archive:/" becomes "archive:").
    explicit ArchiveStorageFileSystem(const char* prefix);
    // Releases the readers it opened itself (by path and from memory) and its memory handler;
    // readers mounted with MountArchive belong to their callers.
    ~ArchiveStorageFileSystem() override;

    // Opens the archive file and mounts it under mountPrefix (none: ""); false when it cannot be
    // read, when a node path is unsafe, or when that path is already mounted.
    bool MountArchiveFile(const char* archivePath, const char* mountPrefix) override;
    void UnmountArchiveFile(const char* archivePath) override;
    bool HasMountedArchives() override;
    // A reader the caller opened and keeps owning; always true.
    bool MountArchive(ArchiveStorageReader* reader) override;
    // True also when the reader was not mounted.
    bool UnmountArchive(ArchiveStorageReader* reader) override;

    // Publishes the block as a file "memarchive<n>" of a private memory handler (the number is
    // used up whatever happens) and mounts the archive it holds. A failed mount deletes that file
    // again; a taken-over block is freed with it. The caller keeps a borrowed block alive and
    // unchanged while it is mounted and while files opened from it are open.
    bool MountMemoryArchive(void* block, uint64_t size, bool takeOwnership);
    bool UnmountMemoryArchive(void* block);
    // Null until the first memory mount.
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }

    // Read mode only; a path no mounted archive holds answers false without an error code, an
    // accessor that is not valid sets error 14.
    bool Open(FileEntryData& entry, int32_t mode, int32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, int32_t origin) override;
    uint64_t GetPosition(FileEntryData& entry) override;
    bool SetSize(FileEntryData&, uint64_t) override { return false; }
    // The open file's length, else the node's size, else 0.
    uint64_t GetSize(FileEntryData& entry) override;

    bool IsPathHandled(const char* path) override { return IsOwner(path); }
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return IsOwner(path); }
    void AttachEntry(FileEntryData& entry) override { entry.SetHandler(this, this); }
    void ReleaseEntry(FileEntryData&) override {}
    bool GetParent(const char* path, core::string& parent) override;
    const char* GetLastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntryData& entry) override;
    bool TestFileFlagBit2(FileEntryData&) override { return false; }
    bool IsSymbolicLink(FileEntryData&) override { return false; }
    DateTimeTicks GetLastModificationTime(FileEntryData&) override { return 0; }
    bool IsLocked(FileEntryData&) override { return false; }
    bool SetFileFlags(FileEntryData&, uint32_t, uint32_t) override { return false; }
    bool CreateAsFile(FileEntryData&) override { return false; }
    bool CreateAsDirectory(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool DeleteRecursively(FileEntryData&) override { return false; }
    bool ResolveRealPath(const char*, FileEntryData&) override { return false; }
    bool Lock(FileEntryData&, int32_t) override { return false; }
    bool Copy(FileEntryData&, FileEntryData&) override { return false; }
    bool IsAvailable(FileEntryData&, bool) override { return false; }
    bool Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter) override;
    bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

    // The node-map key of a full path: the prefix (or the base folder of the first mounted
    // archive that begins it) and then one '/' are skipped; nothing else is normalised.
    core::string GetRelativePath(const char* path);

private:
    // Paths that begin with the prefix, or with the non-empty base folder of a mounted archive.
    bool IsOwner(const char* path);
    // The caller holds the mutex.
    void AddArchive(ArchiveStorageReader* reader);
    void RemoveArchive(ArchiveStorageReader* reader);
    bool FindNode(const char* path, ArchiveStorageReader*& reader, const ArchiveNode*& node);
    const char* SkipOwnedFolder(const char* path);

    core::string m_Prefix;
    ArchiveMountTables* m_Tables;
    MemoryFileSystem* m_MemoryFileSystem;
    uint32_t m_NextMemoryArchiveId;
    Mutex m_Mutex;
};
