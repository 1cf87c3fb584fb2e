#pragma once
// The handler named "ArchiveRedirect": owns every path that begins with its prefix ("archive:/")
// and decides where such a path really lives. A path with an entry in the redirect table is
// rewritten to the stored target and handed to the target's handler (a disk file, a memory file,
// another archive path); any other path goes to the fallback "Archive" handler that serves the
// mounted archives, or to the local handler while no archive was ever mounted. Entries never stay
// bound to this handler, so its per-file operations only answer false.
//
// The handler is mounted in the file system only while it has a redirect or a mounted archive.
// Every operation may be called from any thread: one mutex serialises the changes (redirects,
// mounting, the mounted flag, creating the fallback) and another guards the table for the
// lookups, which never wait for an archive header to be read.
#include <atomic>
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveFileSystem;
class ArchiveStorageReader;
class RedirectTable;

class ArchiveRedirectFileSystem : public FileSystemHandler
{
public:
    // A target may itself be redirected; a chain longer than this fails with an error.
    static const int kMaxRedirectDepth = 16;

    explicit ArchiveRedirectFileSystem(const char* prefix);
    // Unmounts the handler when it is still mounted, then destroys the fallback handler.
    ~ArchiveRedirectFileSystem() override;

    // Stores the target for the virtual path's key, replacing an earlier one, and mounts the
    // handler. Refused with an error: the bare prefix (and the key "<>"), which the table
    // cannot hold, and targets outside the data folder, the virtual trees and the engine's
    // caches (see IsConfinedPath). A relative target resolves when a path is opened.
    bool AddRedirect(const core::string& virtualPath, const core::string& targetPath);
    // Forgets the key's target; unmounts the handler when nothing is left to serve.
    void RemoveRedirect(const core::string& virtualPath);

    // Mounts the archive file into the fallback handler (created on first use); false when the
    // file cannot be read as an archive.
    bool MountArchiveFile(const char* archivePath);
    // Nothing happens before the first archive was mounted.
    void UnmountArchiveFile(const char* archivePath);
    // Mounts a reader its caller opened and keeps owning (a loaded bundle's archive).
    bool MountArchive(ArchiveStorageReader* reader);
    void UnmountArchive(ArchiveStorageReader* reader);
    // Mounts the handler in the file system unless it is mounted already.
    void EnsureMounted();
    // Unmounts it when it has no redirect, a fallback exists and that holds no archive.
    void UnmountIfUnused();
    bool IsMounted();
    // The fallback "Archive" handler; null until the first archive is mounted.
    ArchiveFileSystem* GetFallbackHandler() const { return m_Fallback.load(std::memory_order_acquire); }

    // The path after the prefix and any '/' that follow it; a path without the prefix whole.
    const char* GetRelativePath(const char* path) const;

    bool IsPathHandled(const char* path) override { return HasPrefix(path); }
    bool IsAbsolute(const char* path) override { return HasPrefix(path); }
    // The path itself when it has the prefix, else the prefix joined with it.
    core::string ToAbsolute(const char* path) override;
    // Follows redirects (at most kMaxRedirectDepth) and hands the entry to the handler of the
    // final path; a longer chain leaves the entry without a handler and logs an error.
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "ArchiveRedirect"; }

    bool Open(FileEntryData&, int32_t, int32_t) override { return false; }
    bool ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileEntryData&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData&) override { return false; }
    bool Seek(FileEntryData&, int64_t, int32_t) override { return false; }
    uint64_t GetPosition(FileEntryData&) override { return 0; }
    bool SetSize(FileEntryData&, uint64_t) override { return false; }
    uint64_t GetSize(FileEntryData&) override { return 0; }
    bool IsDirectory(FileEntryData&) override { return false; }
    bool CreateAsDirectory(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool Enumerate(FileEntryData&, dynamic_array<FileSystemEntry>&, bool, uint64_t*, uint32_t) override { return false; }
    bool Exists(FileEntryData&) override { return false; }

private:
    bool HasPrefix(const char* path) const;
    // The caller holds m_ChangeMutex.
    void EnsureMountedLocked();
    ArchiveFileSystem* GetOrCreateFallbackLocked();
    void UnmountIfUnusedLocked();
    bool IsTableEmpty();

    RedirectTable* m_Table;
    // Set once, under m_ChangeMutex, and kept until destruction: lookups read it without a lock.
    std::atomic<ArchiveFileSystem*> m_Fallback;
    core::string m_Prefix;
    bool m_Mounted;
    Mutex m_ChangeMutex;
    Mutex m_TableMutex;
};

// The process-wide handler over "archive:/", created on first use and destroyed by the runtime
// clean-ups at shutdown.
ArchiveRedirectFileSystem* GetArchiveFileSystemHandler();
