#pragma once
// The one process-wide object that resolves every engine path to a handler. It owns the local
// handler (the default until the data archive is installed), the memory handler ("mem:/") and
// the data-archive handlers, keeps the handlers other parts mount at run time (the last mounted
// is asked first), and guards that list with its reader/writer lock so any thread may resolve
// paths while handlers come and go. Handlers are unmounted, never destroyed, while it lives.
//
// It also keeps the cached current directory, the engine's own working directory: relative
// paths resolve against it and the process's working directory is never used or changed.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveFileSystem;
class ChainFileSystem;
class FileSystemHandler;
class LocalFileSystem;
class MemoryFileSystem;
#include "Runtime/Files/FileSystemEntry.h"

// Makes the local-disk handler under the given label. The platform layer registers it before the
// file system is created; without one, paths no mounted handler claims have no handler and every
// operation on them answers false.
typedef LocalFileSystem* (*LocalFileSystemFactory)(MemLabelIdentifier label);
void SetLocalFileSystemFactory(LocalFileSystemFactory factory);

class FileSystem
{
public:
    explicit FileSystem(MemLabelIdentifier label);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // False for null or for a handler already mounted.
    [[nodiscard]] bool MountHandler(FileSystemHandler* handler);
    // False when the handler is not mounted.
    bool UnmountHandler(FileSystemHandler* handler);
    // The last mounted handler that claims the path, else the default handler.
    FileSystemHandler* FindHandlerForPath(const char* path);
    FileSystemHandler* GetDefaultHandler();

    // Reference-counted mounting of the memory handler: the first acquire mounts it, the release
    // that balances the last acquire unmounts it.
    MemoryFileSystem* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();
    MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryHandler; }
    LocalFileSystem* GetLocalHandler() { return m_LocalHandler; }

    [[nodiscard]] bool Enumerate(const char* path, dynamic_array<FileSystemEntry>& out, bool recursive, uint32_t filter);
    [[nodiscard]] bool EnumerateShallow(const char* path, dynamic_array<FileSystemEntry>& out, uint32_t filter);
    bool Delete(const char* path, bool recursive);
    bool DeleteRecursively(const char* path);
    core::string ToAbsolute(const char* path);
    bool IsAbsolute(const char* path);
    // Creates every missing directory of the path; true when the path is a directory at the end.
    [[nodiscard]] bool CreateDirectoryRecursive(const char* path);

    // The cached current directory. Setting answers the previous text; an over-long path is
    // refused with an error and the current text stays.
    static core::string GetCurrentDirectory();
    static core::string SetCurrentDirectory(const core::string& path);
    // Recorded once at start-up with the executable's path; over-long paths are refused.
    static void SetApplicationPath(const char* path);
    static const char* GetRecordedApplicationPath();

    // Local-only questions, answered by the local handler (empty or false without one).
    core::string GetApplicationPath();
    core::string GetApplicationFolder();
    core::string GetManagedFolder();
    core::string GetApplicationContentsPath();
    core::string GetApplicationLaunchPath();
    core::string GetUserCacheFolder();
    core::string GetUserDataFolder();
    core::string GetUserConfigFolder();
    core::string GetLastErrorMessage();
    uint64_t GetReservedValue();
    [[nodiscard]] bool GetAvailableDiskSpace(const char* path, uint64_t& bytes);

    // Serves every path of the archive file before the local disk. When the archive file is
    // missing, says so and changes nothing.
    [[nodiscard]] bool InstallPlayerDataArchive(const core::string& dataFolder, const core::string& archivePath);

private:
    FileSystemHandler* FindHandlerLocked(const char* path);

    FileSystemHandler* m_DefaultHandler;
    LocalFileSystem* m_LocalHandler;
    ArchiveFileSystem* m_DataArchiveHandler;
    ChainFileSystem* m_DataArchiveChain;
    MemoryFileSystem* m_MemoryHandler;
    dynamic_array<FileSystemHandler*> m_Mounted;
    MemLabelIdentifier m_Label;
    ReadWriteLock m_Lock;
    Mutex m_MemoryHandlerMutex;
    int32_t m_MemoryHandlerReferences;
};

FileSystem* CreateFileSystem();
void DestroyFileSystem();
// Null before creation and after destruction.
FileSystem* GetFileSystem();
bool IsFileSystemCreated();
