/*
 * Decides which handler serves a path and owns the built-in handlers. A lookup walks the mounted
 * handlers from the newest to the oldest and falls back to the default one, which is the local
 * disk until InstallPlayerDataArchive puts a chain in its place. Operations by path bind a
 * FileEntryData, which comes back here for its handler, and then act through that entry. m_Lock
 * guards the mounted list and the default handler; the memory handler's count has a mutex of its
 * own, taken before m_Lock. The local-disk factory must be registered before CreateFileSystem
 * runs.
 */
#include "Runtime/Files/FileSystem.h"
#include <atomic>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/ChainFileSystem.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace
{
// Set only after the constructor has finished, so a thread that loads a non-null pointer sees a
// complete object.
std::atomic<FileSystem*> s_FileSystem{nullptr};
// Read once, in the FileSystem constructor; registering a factory later does not change a file
// system that already exists.
std::atomic<LocalFileSystemFactory> s_LocalFactory{nullptr};
// Written during start-up and tear-down only, so they need no lock.
char s_ApplicationPath[kPathBufferSize];
char s_CurrentDirectory[kPathBufferSize];

// The buffer must hold kPathBufferSize characters. The length is checked before anything is
// copied, so a refused path leaves the old text whole. Null is stored as an empty text.
bool StorePath(char* buffer, const char* path, const char* what)
{
    size_t length = path ? strlen(path) : 0;
    if (length > kMaxPathLength)
    {
        ErrorStringFormat("The %s is too long (%zu characters, at most %zu): '%.200s...'", what, length, kMaxPathLength, path);
        return false;
    }
    memcpy(buffer, path ? path : "", length);
    buffer[length] = 0;
    return true;
}
} // namespace

void SetLocalFileSystemFactory(LocalFileSystemFactory factory)
{
    s_LocalFactory.store(factory);
}

FileSystem::FileSystem(MemLabelIdentifier label)
    : m_DefaultHandler(nullptr)
    , m_LocalHandler(nullptr)
    , m_DataArchiveHandler(nullptr)
    , m_DataArchiveChain(nullptr)
    , m_MemoryHandler(nullptr)
    , m_Mounted(label)
    , m_Label(label)
    , m_MemoryHandlerReferences(0)
{
    if (LocalFileSystemFactory factory = s_LocalFactory.load())
        m_LocalHandler = factory(label);
    // Without a factory this is null, and a path that no mounted handler claims then resolves to
    // no handler at all.
    m_DefaultHandler = m_LocalHandler;
    // Created here but not mounted: "mem:/" paths reach it by lookup only after
    // AcquireMemoryFileSystem.
    m_MemoryHandler = TOVAN_NEW(MemoryFileSystem, label)("mem:/");
}

FileSystem::~FileSystem()
{
    // Handlers that other parts mounted are theirs; only the built-in ones go here.
    // The data archive's own file entry was bound through the chain: the archive goes first.
    TOVAN_DELETE(m_MemoryHandler, m_Label);
    TOVAN_DELETE(m_DataArchiveHandler, m_Label);
    TOVAN_DELETE(m_DataArchiveChain, m_Label);
    TOVAN_DELETE(m_LocalHandler, m_Label);
}

bool FileSystem::MountHandler(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (FileSystemHandler* mounted : m_Mounted)
        if (mounted == handler)
            return false;
    // The search above keeps a handler in the list at most once, which is why UnmountHandler can
    // stop at its first match. Adding at the end gives the newest handler precedence.
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::UnmountHandler(FileSystemHandler* handler)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] == handler)
        {
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    }
    return false;
}

// The caller must hold m_Lock. The index runs one ahead because size_t cannot go below zero: with
// three handlers, i is 3, 2, 1 and the slots asked are 2, 1, 0. IsPathHandled runs under the lock,
// so a handler must not mount or unmount anything from inside it.
FileSystemHandler* FileSystem::FindHandlerLocked(const char* path)
{
    for (size_t i = m_Mounted.size(); i > 0; --i)
        if (m_Mounted[i - 1]->IsPathHandled(path))
            return m_Mounted[i - 1];
    return m_DefaultHandler;
}

FileSystemHandler* FileSystem::FindHandlerForPath(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    // The lock covers the lookup only, not the use of the result. Whoever unmounts a handler must
    // keep it alive while entries are still bound to it.
    return FindHandlerLocked(path);
}

FileSystemHandler* FileSystem::GetDefaultHandler()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_DefaultHandler;
}

MemoryFileSystem* FileSystem::AcquireMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryHandlerMutex);
    // The mutex keeps the count and the mounted list in step. Two acquires take the count from 0
    // to 2 and mount once; of the two releases, only the one that finds the count at 1 unmounts.
    if (m_MemoryHandlerReferences++ <= 0)
        (void)MountHandler(m_MemoryHandler);  // cannot be mounted yet: the count was 0
    return m_MemoryHandler;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryHandlerMutex);
    if (m_MemoryHandlerReferences-- == 1)
        UnmountHandler(m_MemoryHandler);
}

bool FileSystem::Enumerate(const char* path, dynamic_array<FileSystemEntry>& out, bool recursive, uint32_t filter)
{
    FileEntryData entry;
    if (!entry.SetPath(path) || entry.GetHandler() == nullptr)
        return false;
    uint64_t word = 0;
    return entry.GetHandler()->Enumerate(entry, out, recursive, &word, filter);
}

bool FileSystem::EnumerateShallow(const char* path, dynamic_array<FileSystemEntry>& out, uint32_t filter)
{
    return Enumerate(path, out, false, filter);
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    FileEntryData entry;
    // The answer can be ignored: a refused path leaves the entry without a handler, and Delete
    // then answers false.
    entry.SetPath(path);
    return entry.Delete(recursive);
}

bool FileSystem::DeleteRecursively(const char* path)
{
    FileEntryData entry;
    entry.SetPath(path);
    return entry.DeleteRecursively();
}

core::string FileSystem::ToAbsolute(const char* path)
{
    {
        // Each mounted handler is asked both questions before the next older one gets a turn, so a
        // newer handler that can complete a relative path wins over an older one that would call
        // it absolute. The inner block ends the lock before the local handler is called.
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i > 0; --i)
        {
            FileSystemHandler* handler = m_Mounted[i - 1];
            if (handler->IsAbsolute(path))
                return core::string(path, kMemString);
            if (handler->CanMakeAbsolute(path))
                return handler->ToAbsolute(path);
        }
    }
    // The fallback is the local handler and not the default one, so installing the data archive
    // does not change how relative paths are completed.
    if (m_LocalHandler == nullptr)
        return core::string(path, kMemString);
    return m_LocalHandler->ToAbsolute(path);
}

bool FileSystem::IsAbsolute(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i > 0; --i)
            if (m_Mounted[i - 1]->IsAbsolute(path))
                return true;
    }
    return m_LocalHandler != nullptr && m_LocalHandler->IsAbsolute(path);
}

bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    // The path must not be null, since strlen reads it.
    dynamic_array<core::string> components = SplitStringByCharacter(path, strlen(path), '/');
    core::string accumulated(kMemTempAlloc);
    if (IsAbsolute(path))
    {
        FileEntryData whole;
        // One call for the whole path is tried first; the walk below runs when that fails, for
        // example because a parent is missing.
        if (whole.SetPath(path) && whole.CreateAsDirectory())
            return true;
        // Only a path that starts at the disk root gets its leading '/' back; an absolute path of
        // another handler ("mem:/a") starts with its first component.
        if (path[0] == '/')
            accumulated.push_back('/');
    }
    for (const core::string& component : components)
    {
        // The separator goes only between components. For "/a/b" the text grows from "/" to "/a"
        // and "/a/b"; for "mem:/a" it goes from "mem:" to "mem:/a".
        if (!accumulated.empty() && accumulated.back() != '/')
            accumulated.push_back('/');
        accumulated.append(component);
        FileEntryData step;
        if (step.SetPath(accumulated.c_str()))
            step.CreateAsDirectory(); // an existing directory fails here, which is fine
    }
    FileEntryData result;
    // Success is judged by what exists at the end, because the single steps also fail for
    // directories that were already there.
    return result.SetPath(path) && result.IsExistingDirectory();
}

core::string FileSystem::GetCurrentDirectory()
{
    return core::string(s_CurrentDirectory, kMemString);
}

core::string FileSystem::SetCurrentDirectory(const core::string& path)
{
    // Copied before the buffer is overwritten. The caller gets this text whether or not the new
    // path was accepted, so the result does not tell a refusal from a change.
    core::string previous(s_CurrentDirectory, kMemString);
    StorePath(s_CurrentDirectory, path.c_str(), "current directory");
    return previous;
}

void FileSystem::SetApplicationPath(const char* path)
{
    StorePath(s_ApplicationPath, path, "application path");
}

const char* FileSystem::GetRecordedApplicationPath()
{
    // This points into the static buffer, so a later SetApplicationPath changes the text behind
    // it.
    return s_ApplicationPath;
}

// Defines one member per question. Each asks the local handler directly, so mounted handlers and
// the data archive have no say, and answers the fallback when there is no local handler.
#define FORWARD_TO_LOCAL(Type, Name, fallback) \
    Type FileSystem::Name() { return m_LocalHandler ? m_LocalHandler->Name() : fallback; }
FORWARD_TO_LOCAL(core::string, GetApplicationPath, core::string())
FORWARD_TO_LOCAL(core::string, GetApplicationFolder, core::string())
FORWARD_TO_LOCAL(core::string, GetManagedFolder, core::string())
FORWARD_TO_LOCAL(core::string, GetApplicationContentsPath, core::string())
FORWARD_TO_LOCAL(core::string, GetApplicationLaunchPath, core::string())
FORWARD_TO_LOCAL(core::string, GetUserCacheFolder, core::string())
FORWARD_TO_LOCAL(core::string, GetUserDataFolder, core::string())
FORWARD_TO_LOCAL(core::string, GetUserConfigFolder, core::string())
FORWARD_TO_LOCAL(core::string, GetLastErrorMessage, core::string())
FORWARD_TO_LOCAL(uint64_t, GetReservedValue, 0)
#undef FORWARD_TO_LOCAL

bool FileSystem::GetAvailableDiskSpace(const char* path, uint64_t& bytes)
{
    // Without a local handler the answer is false and bytes is not written.
    return m_LocalHandler != nullptr && m_LocalHandler->GetAvailableDiskSpace(path, bytes);
}

bool FileSystem::InstallPlayerDataArchive(const core::string& dataFolder, const core::string& archivePath)
{
    FileEntryData archive;
    // Checked before any handler is created, so a missing archive leaves the default handler as it
    // was.
    if (!archive.SetPath(archivePath.c_str()) || archive.GetHandler() == nullptr || !archive.Exists())
    {
        PrintConsole("Player data archive not found at `%s`, using local filesystem\n", archivePath.c_str());
        return false;
    }
    ArchiveFileSystem* archiveHandler;
    {
        // The lock covers only the creation of the handler. Resolving a path takes the same lock
        // for reading, so the archive file must be mounted after this block has let it go.
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        if (m_DataArchiveHandler == nullptr)
            m_DataArchiveHandler = CreateArchiveFileSystem(dataFolder.c_str(), m_Label);
        archiveHandler = m_DataArchiveHandler;
    }
    // Mounted before the chain asks the archive handler first: the archive's own file stays with
    // the handler that holds it. Through the chain, every open of that file would ask the archive
    // handler under the reader's file lock, the reverse of the order in which opening a file inside
    // the archive takes the two locks.
    bool mounted = archiveHandler->MountArchiveFile(archivePath.c_str(), "");
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        // Built once: a later call reuses the same archive handler and chain and only mounts
        // another archive file.
        if (m_DataArchiveChain == nullptr)
        {
            m_DataArchiveChain = TOVAN_NEW(ChainFileSystem, m_Label)(m_Label);
            if (m_LocalHandler)
                m_DataArchiveChain->Add(m_LocalHandler);
            // The order of the two Add calls matters: the archive handler goes in after the local
            // one and is the one the chain asks first.
            m_DataArchiveChain->Add(m_DataArchiveHandler);
            // Only the default changes, so handlers in the mounted list are still asked before the
            // archive and the local disk.
            m_DefaultHandler = m_DataArchiveChain;
        }
    }
    if (!mounted)
    {
        PrintConsole("Failed to install Player data archive: %s!", archivePath.c_str());
        return false;
    }
    return true;
}

FileSystem* CreateFileSystem()
{
    FileSystem* fileSystem = TOVAN_NEW(FileSystem, kMemFile)(kMemFile);
    s_FileSystem.store(fileSystem);
    return fileSystem;
}

void DestroyFileSystem()
{
    // The pointer is cleared before the object is destroyed, so a later GetFileSystem answers null
    // and not a dying object. Threads that fetched the pointer earlier are not waited for and must
    // be done with it by now.
    FileSystem* fileSystem = s_FileSystem.exchange(nullptr);
    TOVAN_DELETE(fileSystem, kMemFile);
}

FileSystem* GetFileSystem()
{
    return s_FileSystem.load(std::memory_order_acquire);
}

bool IsFileSystemCreated()
{
    return GetFileSystem() != nullptr;
}
