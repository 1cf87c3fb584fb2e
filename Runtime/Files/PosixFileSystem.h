#pragma once
// The local-disk handler over the C stdio streams and the POSIX file calls. An open entry keeps
// its FILE stream as the native handle. Errors are left in the entry as FileError codes mapped
// from errno (not found 1, access denied 9, other device 10, anything else 14); nothing here
// logs except the free-space query.
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Threads/Mutex.h"

class PosixFileSystem : public LocalFileSystem
{
public:
    PosixFileSystem();

    // Per-file operations on the entry's stream. Without a stream they answer false (or 0);
    // Close answers true.
    bool Open(FileEntryData& entry, int32_t mode, int32_t flags) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    // True only when at least one byte came and the stream reports no error.
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, int32_t origin) override;
    uint64_t GetPosition(FileEntryData& entry) override;
    // On the open stream when there is one (after flushing it), else on the path.
    bool SetSize(FileEntryData& entry, uint64_t size) override;
    uint64_t GetSize(FileEntryData& entry) override;

    // A leading "~" or "~/" stands for the user's home folder ("HOME", else the password
    // entry); "~name" is an ordinary relative name. Relative paths join the cached current
    // directory.
    core::string ToAbsolute(const char* path) override;
    // The path up to its last '/' after trailing separators are dropped ('\' counts as '/').
    bool GetParent(const char* path, core::string& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool TestFileFlagBit2(FileEntryData& entry) override { return false; }
    bool IsSymbolicLink(FileEntryData& entry) override;
    bool IsReadOnly(FileEntryData& entry) override;
    DateTimeTicks GetLastModificationTime(FileEntryData& entry) override;
    // Another open file holds an advisory lock on the file, or on any file below a directory.
    // A file that cannot be opened for reading counts as locked.
    bool IsLocked(FileEntryData& entry) override;
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override { return true; }
    // Creates an empty file; false when anything (also a dangling link) is already there.
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    // A file or a link is unlinked (a link to a directory too: its target stays). A directory
    // is removed, with everything below it when recursive; links inside are never followed.
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool ResolveRealPath(const char* path, FileEntryData& resolved) override;
    // lockMode 1 shared, 2 exclusive (never waits), kFileLockUnlock unlocks and closes. The lock
    // lives as long as the entry's stream, which is opened (read and write) when needed.
    bool Lock(FileEntryData& entry, int32_t lockMode) override;
    // Read-only clears every write bit; writable sets the owner's.
    bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    // One file, through a buffer of at most 65,536 bytes. Copying a file onto itself is refused.
    bool Copy(FileEntryData& source, FileEntryData& destination) override;
    // rename; across devices it fails with kFileErrorOtherDevice so that callers copy instead.
    bool Move(FileEntryData& source, FileEntryData& destination) override;
    // Records are "<directory>/<name>"; a link is reported with its target's type and
    // isSymbolicLink set, and a recursive listing never enters a linked directory.
    bool Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    core::string GetApplicationPath() override;
    core::string GetApplicationFolder() override;
    core::string GetManagedFolder() override;
    core::string GetApplicationContentsPath() override;
    core::string GetUserCacheFolder() override;
    core::string GetUserDataFolder() override;
    // "$HOME/.config/tovan3d", created (that one level, owner only) when missing.
    core::string GetUserConfigFolder() override;
    bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) override;

private:
    core::string GetHomeDirectory();

    // The user's home folder, read once on the first "~" path.
    core::string m_HomeDirectory;
    bool m_HomeDirectoryRead;
    Mutex m_HomeDirectoryMutex;
};
