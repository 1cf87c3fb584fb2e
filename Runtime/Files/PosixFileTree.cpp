// The POSIX handler's operations on whole files and trees: listing, deleting, locking, copying
// and free space. Links are never followed into directories, so a link loop cannot make a
// listing or a delete run forever, and a link swapped in during a delete cannot redirect it.
#include "Runtime/Files/PosixFileSystem.h"
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Version/DateTime.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/Internal/CopyFileContents.h"
#include "Runtime/Files/Internal/PosixStreams.h"

namespace
{
// Every level of a path takes at least two characters, so no deeper tree can be named.
const int kMaxTreeDepth = int(kMaxPathLength / 2);

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

DateTimeTicks TicksOf(const struct stat& info)
{
    return DateTimeTicks(UnixSecondsToDateTimeTicks(int64_t(info.st_mtime)));
}

// Lists one directory (and, when recursive, every directory below it that is not reached
// through a link). False when a directory cannot be opened.
bool EnumerateDirectory(const char* path, dynamic_array<FileSystemEntry>& out, bool recursive, uint32_t filter, int depth)
{
    DIR* directory = opendir(path);
    if (directory == nullptr)
        return false;
    int directoryFd = dirfd(directory);
    core::string prefix(path, kMemTempAlloc);
    if (prefix.empty() || prefix.back() != '/')
        prefix.push_back('/');
    core::string childPath(kMemTempAlloc);
    bool result = true;
    while (struct dirent* item = readdir(directory))
    {
        const char* name = item->d_name;
        if (IsDotOrDotDot(name))
            continue;
        struct stat own;
        struct stat target;
        bool haveOwn = fstatat(directoryFd, name, &own, AT_SYMLINK_NOFOLLOW) == 0;
        bool isLink = haveOwn && S_ISLNK(own.st_mode);
        bool haveTarget = isLink ? fstatat(directoryFd, name, &target, 0) == 0 : haveOwn;
        const struct stat& info = isLink && haveTarget ? target : own;
        bool isDirectory = haveTarget && S_ISDIR(info.st_mode);
        DateTimeTicks time = haveOwn ? TicksOf(info) : 0;

        childPath.assign(prefix);
        childPath.append(name);
        size_t before = out.size();
        AppendListingRecord(out, childPath.c_str(), childPath.size(), isDirectory, isLink, name[0] == '.', time, filter);
        bool kept = out.size() > before;
        if (!kept || !recursive || !isDirectory || isLink)
            continue;
        if (depth >= kMaxTreeDepth || !EnumerateDirectory(childPath.c_str(), out, true, filter, depth + 1))
        {
            result = false;
            break;
        }
    }
    closedir(directory);
    return result;
}

// Removes everything inside an open directory, never following links. Failures are left for
// the caller's final rmdir to notice.
void RemoveDirectoryContents(DIR* directory, int depth, bool& tooDeep)
{
    int directoryFd = dirfd(directory);
    while (struct dirent* item = readdir(directory))
    {
        const char* name = item->d_name;
        if (IsDotOrDotDot(name))
            continue;
        struct stat info;
        if (fstatat(directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(info.st_mode))
        {
            unlinkat(directoryFd, name, 0);
            continue;
        }
        if (depth >= kMaxTreeDepth)
        {
            tooDeep = true;
            continue;
        }
        int childFd = openat(directoryFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0)
            continue;
        DIR* child = fdopendir(childFd);
        if (child == nullptr)
        {
            close(childFd);
            continue;
        }
        RemoveDirectoryContents(child, depth + 1, tooDeep);
        closedir(child);
        unlinkat(directoryFd, name, AT_REMOVEDIR);
    }
}

// True when another open file holds an advisory lock on the file, or it cannot be read.
bool IsFileLockedAt(const char* path)
{
    // Non-blocking, so that a pipe does not hold the caller.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        flock(fd, LOCK_UN | LOCK_NB);
    close(fd);
    return locked;
}
} // namespace

bool PosixFileSystem::Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter)
{
    if (!EnumerateDirectory(directory.GetPath(), out, recursive, filter, 0))
        return FailWithErrno(directory);
    return true;
}

bool PosixFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    const char* path = entry.GetPath();
    struct stat info;
    if (lstat(path, &info) != 0)
        return FailWithErrno(entry);
    // Files and links (also links to directories) go by unlink: a link's target stays.
    if (!S_ISDIR(info.st_mode))
        return unlink(path) == 0 || FailWithErrno(entry);
    if (recursive)
    {
        int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* directory = fd >= 0 ? fdopendir(fd) : nullptr;
        if (directory == nullptr && fd >= 0)
            close(fd);
        if (directory != nullptr)
        {
            bool tooDeep = false;
            RemoveDirectoryContents(directory, 1, tooDeep);
            closedir(directory);
            if (tooDeep)
                ErrorStringFormat("Could not delete all of '%s': the tree is deeper than %d levels", path, kMaxTreeDepth);
        }
    }
    return rmdir(path) == 0 || FailWithErrno(entry);
}

bool PosixFileSystem::IsLocked(FileEntryData& entry)
{
    struct stat info;
    if (stat(entry.GetPath(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return IsFileLockedAt(entry.GetPath());
    dynamic_array<FileSystemEntry> files(kMemDynamicArray);
    EnumerateDirectory(entry.GetPath(), files, true, kEnumerateAll, 0);
    for (const FileSystemEntry& file : files)
        if (!file.isDirectory && IsFileLockedAt(file.path))
            return true;
    return false;
}

bool PosixFileSystem::Lock(FileEntryData& entry, int32_t lockMode)
{
    if (lockMode == kFileLockUnlock)
    {
        FILE* stream = StreamOf(entry);
        if (stream == nullptr || flock(fileno(stream), LOCK_UN) != 0)
            return false;
        return Close(entry);
    }
    if (StreamOf(entry) == nullptr && !Open(entry, kFileOpenReadWrite, 1))
        return false;
    if (flock(fileno(StreamOf(entry)), lockMode | LOCK_NB) == 0)
        return true;
    FailWithErrno(entry);
    FileError error = entry.GetLastError();
    Close(entry);
    entry.SetLastError(error);
    return false;
}

bool PosixFileSystem::Copy(FileEntryData& source, FileEntryData& destination)
{
    // Opening the destination empties it: when it is the source under another name (a hard
    // link, another spelling), the data would be gone before it is read.
    struct stat from;
    struct stat to;
    if (stat(source.GetPath(), &from) == 0 && stat(destination.GetPath(), &to) == 0 && from.st_dev == to.st_dev && from.st_ino == to.st_ino)
    {
        ErrorStringFormat("Cannot copy '%s' to '%s': both name the same file", source.GetPath(), destination.GetPath());
        source.SetLastError(kFileErrorFailure);
        return false;
    }
    return CopyFileContents(source, destination);
}

bool PosixFileSystem::GetAvailableDiskSpace(const char* path, uint64_t& bytes)
{
    struct statvfs info;
    if (path == nullptr || statvfs(path, &info) != 0)
    {
        PrintConsole("statvfs failed with errno=%d; path was %s\n", errno, path ? path : "");
        return false;
    }
    bytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return true;
}
