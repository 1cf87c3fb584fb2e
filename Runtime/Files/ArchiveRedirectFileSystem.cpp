/*
 * Rewrites archive paths through a table of redirects and binds each file entry to the handler
 * that will serve it. Calls that add a redirect or an archive mount this handler first; calls that
 * remove one finish by unmounting it if it is unused. Where both mutexes are needed, m_ChangeMutex
 * is taken before m_TableMutex. AttachEntry takes m_TableMutex alone, one lookup at a time, and
 * reads the fallback pointer atomically. The end of the file keeps the process-wide handler,
 * created on demand.
 */
#include "Runtime/Files/ArchiveRedirectFileSystem.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Internal/RedirectTable.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathConfinement.h"

ArchiveRedirectFileSystem::ArchiveRedirectFileSystem(const char* prefix)
    : m_Table(TOVAN_NEW(RedirectTable, kMemFile)())
    , m_Fallback(nullptr)
    , m_Prefix(prefix, kMemString)
    , m_Mounted(false)
{
}

ArchiveRedirectFileSystem::~ArchiveRedirectFileSystem()
{
    {
        // Unmounting comes before the deletes below, because a handler that is still mounted can
        // be asked for paths and would use the table and the fallback.
        Mutex::AutoLock lock(m_ChangeMutex);
        // A handler left in the file system's list after it is gone would be called later.
        if (m_Mounted)
            if (FileSystem* fileSystem = GetFileSystem())
                fileSystem->UnmountHandler(this);
        m_Mounted = false;
    }
    TOVAN_DELETE(m_Fallback.exchange(nullptr), kMemFile);
    TOVAN_DELETE(m_Table, kMemFile);
}

bool ArchiveRedirectFileSystem::HasPrefix(const char* path) const
{
    // A plain, case-sensitive comparison: with the prefix "archive:/", both "archive:/a" and the
    // bare prefix match, while "archive:" and "Archive:/a" do not.
    return path != nullptr && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

const char* ArchiveRedirectFileSystem::GetRelativePath(const char* path) const
{
    return SkipPathPrefix(path, m_Prefix.c_str(), m_Prefix.size(), true);
}

core::string ArchiveRedirectFileSystem::ToAbsolute(const char* path)
{
    if (HasPrefix(path))
        return core::string(path, kMemString);
    return JoinPath(m_Prefix.c_str(), path);
}

bool ArchiveRedirectFileSystem::IsTableEmpty()
{
    Mutex::AutoLock lock(m_TableMutex);
    return m_Table->IsEmpty();
}

void ArchiveRedirectFileSystem::EnsureMountedLocked()
{
    if (m_Mounted)
        return;
    FileSystem* fileSystem = GetFileSystem();
    // m_Mounted stays false here, so a later call tries again once there is a file system.
    if (fileSystem == nullptr)
        return;
    // False only when it is mounted already, which is what this wants.
    (void)fileSystem->MountHandler(this);
    m_Mounted = true;
}

void ArchiveRedirectFileSystem::EnsureMounted()
{
    Mutex::AutoLock lock(m_ChangeMutex);
    EnsureMountedLocked();
}

void ArchiveRedirectFileSystem::UnmountIfUnusedLocked()
{
    // Redirects and archives are added through this class under m_ChangeMutex, which the caller
    // holds, so neither can appear between this test and the unmount.
    ArchiveFileSystem* fallback = GetFallbackHandler();
    if (!m_Mounted || fallback == nullptr || !IsTableEmpty() || fallback->HasMountedArchives())
        return;
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->UnmountHandler(this);
    m_Mounted = false;
}

void ArchiveRedirectFileSystem::UnmountIfUnused()
{
    Mutex::AutoLock lock(m_ChangeMutex);
    UnmountIfUnusedLocked();
}

bool ArchiveRedirectFileSystem::IsMounted()
{
    Mutex::AutoLock lock(m_ChangeMutex);
    return m_Mounted;
}

bool ArchiveRedirectFileSystem::AddRedirect(const core::string& virtualPath, const core::string& targetPath)
{
    const char* key = GetRelativePath(virtualPath.c_str());
    // The key points into virtualPath, so the pointer difference is the length skipped:
    // "archive:/a/b" has 12 characters, 9 are skipped and the key "a/b" has 3.
    size_t keyLength = virtualPath.size() - size_t(key - virtualPath.c_str());
    FAIL_RETURN_VALUE_IF(RedirectTable::IsReservedKey(key, keyLength), false,
                         "Cannot redirect '%s': the path names no file below '%s'", virtualPath.c_str(), m_Prefix.c_str());
    FAIL_RETURN_VALUE_IF(!IsConfinedPath(targetPath.c_str()), false,
                         "Cannot redirect '%s' to '%s': the target lies outside the data folder, the archives and the engine's caches",
                         virtualPath.c_str(), targetPath.c_str());
    FAIL_RETURN_VALUE_IF(targetPath.empty() || targetPath.size() > kMaxPathLength, false,
                         "Cannot redirect '%s': the target path is empty or too long (%zu characters)", virtualPath.c_str(), targetPath.size());

    // Taken after the checks, so a refused redirect never mounts the handler. The table mutex
    // follows only once mounting is done, which keeps lookups from waiting for it.
    Mutex::AutoLock change(m_ChangeMutex);
    EnsureMountedLocked();
    Mutex::AutoLock lock(m_TableMutex);
    return m_Table->Set(key, keyLength, targetPath.c_str(), targetPath.size());
}

void ArchiveRedirectFileSystem::RemoveRedirect(const core::string& virtualPath)
{
    const char* key = GetRelativePath(virtualPath.c_str());
    size_t keyLength = virtualPath.size() - size_t(key - virtualPath.c_str());
    Mutex::AutoLock change(m_ChangeMutex);
    {
        // This scope must end before UnmountIfUnusedLocked, which locks m_TableMutex again through
        // IsTableEmpty.
        Mutex::AutoLock lock(m_TableMutex);
        m_Table->Erase(key, keyLength);
    }
    UnmountIfUnusedLocked();
}

ArchiveFileSystem* ArchiveRedirectFileSystem::GetOrCreateFallbackLocked()
{
    ArchiveFileSystem* fallback = GetFallbackHandler();
    if (fallback == nullptr)
    {
        fallback = CreateArchiveFileSystem(m_Prefix.c_str(), kMemFile);
        // The release store pairs with the acquire load in GetFallbackHandler: a thread that sees
        // the pointer without a lock also sees the finished object.
        m_Fallback.store(fallback, std::memory_order_release);
    }
    return fallback;
}

bool ArchiveRedirectFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock change(m_ChangeMutex);
    EnsureMountedLocked();
    return GetOrCreateFallbackLocked()->MountArchive(reader);
}

void ArchiveRedirectFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock change(m_ChangeMutex);
    ArchiveFileSystem* fallback = GetFallbackHandler();
    if (fallback == nullptr)
        return;
    (void)fallback->UnmountArchive(reader);
    UnmountIfUnusedLocked();
}

bool ArchiveRedirectFileSystem::MountArchiveFile(const char* archivePath)
{
    Mutex::AutoLock change(m_ChangeMutex);
    EnsureMountedLocked();
    ArchiveFileSystem* fallback = GetOrCreateFallbackLocked();
    bool mounted = fallback->MountArchiveFile(archivePath, "");
    // An archive that fails to mount must not leave the handler mounted with nothing to serve.
    // With a redirect or another archive present it stays.
    if (!mounted && m_Mounted && IsTableEmpty() && !fallback->HasMountedArchives())
    {
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->UnmountHandler(this);
        m_Mounted = false;
    }
    return mounted;
}

void ArchiveRedirectFileSystem::UnmountArchiveFile(const char* archivePath)
{
    Mutex::AutoLock change(m_ChangeMutex);
    ArchiveFileSystem* fallback = GetFallbackHandler();
    if (fallback == nullptr)
        return;
    fallback->UnmountArchiveFile(archivePath);
    UnmountIfUnusedLocked();
}

void ArchiveRedirectFileSystem::AttachEntry(FileEntryData& entry)
{
    FileSystem* fileSystem = GetFileSystem();
    core::string path(entry.GetPath(), kMemTempAlloc);
    core::string target(kMemTempAlloc);
    bool redirected = false;
    for (int depth = 0;; ++depth)
    {
        const char* key = GetRelativePath(path.c_str());
        size_t keyLength = path.size() - size_t(key - path.c_str());
        bool found;
        {
            // Held for a single lookup and released before the file system is asked for a handler.
            // A redirect changed meanwhile can therefore affect the later steps of a chain.
            Mutex::AutoLock lock(m_TableMutex);
            found = m_Table->Find(key, keyLength, target);
        }
        if (!found)
            break;
        // Depths 0 to 15 follow sixteen redirects; finding a seventeenth ends here. A cycle such
        // as a to b to a finds an entry each time and stops the same way.
        if (depth == kMaxRedirectDepth)
        {
            ErrorStringFormat("Cannot open '%s': it is redirected more than %d times in a row (a redirect cycle?)", entry.GetPath(), kMaxRedirectDepth);
            entry.SetHandler(nullptr, nullptr);
            entry.SetLastError(kFileErrorFailure);
            return;
        }
        path = target;
        redirected = true;
        // Relative targets resolve against the engine's current directory, like any path.
        if (fileSystem != nullptr && !fileSystem->IsAbsolute(path.c_str()))
            path = fileSystem->ToAbsolute(path.c_str());
        // A target this handler does not own ends the chain at its own handler. The chain is
        // followed here rather than through the file system, so a cycle cannot recurse.
        FileSystemHandler* handler = fileSystem ? fileSystem->FindHandlerForPath(path.c_str()) : nullptr;
        // Also true when no handler claims the target or there is no file system; the entry then
        // gets the new path with a null handler.
        if (handler != this)
        {
            entry.SetPathWithHandler(path.c_str(), handler);
            return;
        }
    }
    FileSystemHandler* next = GetFallbackHandler();
    if (next == nullptr && fileSystem != nullptr)
        next = fileSystem->GetLocalHandler();
    // A redirected entry still holds its old path and needs the new one. Otherwise its path is
    // already right, and the next handler attaches it by its own rules.
    if (redirected)
        entry.SetPathWithHandler(path.c_str(), next);
    else if (next != nullptr)
        next->AttachEntry(entry);
    else
        entry.SetHandler(nullptr, nullptr);
}

namespace
{
std::atomic<ArchiveRedirectFileSystem*> s_ArchiveHandler{nullptr};
Mutex s_ArchiveHandlerMutex;

void ReleaseGlobalHandlerAtExit(void*)
{
    Mutex::AutoLock lock(s_ArchiveHandlerMutex);
    // Swapping in null first means a later GetArchiveFileSystemHandler call cannot return the
    // destroyed handler.
    TOVAN_DELETE(s_ArchiveHandler.exchange(nullptr), kMemFile);
}

RegisterRuntimeInitializeAndCleanup s_ArchiveHandlerCleanup(nullptr, ReleaseGlobalHandlerAtExit, 0, nullptr);
} // namespace

ArchiveRedirectFileSystem* GetArchiveFileSystemHandler()
{
    ArchiveRedirectFileSystem* handler = s_ArchiveHandler.load(std::memory_order_acquire);
    if (handler != nullptr)
        return handler;
    Mutex::AutoLock lock(s_ArchiveHandlerMutex);
    // Looked up again under the mutex, because another thread may have created the handler after
    // the unlocked load above; without this, two could be made.
    handler = s_ArchiveHandler.load(std::memory_order_acquire);
    if (handler == nullptr)
    {
        handler = TOVAN_NEW(ArchiveRedirectFileSystem, kMemFile)("archive:/");
        s_ArchiveHandler.store(handler, std::memory_order_release);
    }
    return handler;
}
