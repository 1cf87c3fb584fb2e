#include "Runtime/Files/PosixFileSystem.h"
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fcntl.h>
#include <pwd.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Version/DateTime.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/Internal/PosixErrors.h"
#include "Runtime/Files/Internal/PosixStreams.h"

PosixFileSystem::PosixFileSystem() : m_HomeDirectory(kMemString), m_HomeDirectoryRead(false)
{
}

// ---- Per-file operations ------------------------------------------------------------------------

namespace
{
// Reports the stream's error indicator as the entry's last error, then clears it so that the
// next call starts clean. True when there was no error.
bool TakeStreamError(FileEntryData& entry, FILE* stream, int callErrno)
{
    if (ferror(stream))
    {
        entry.SetLastError(FileErrorFromErrno(callErrno != 0 ? callErrno : EIO));
        clearerr(stream);
        return false;
    }
    entry.SetLastError(kFileErrorNone);
    return true;
}

// Runs one fread or fwrite on the entry's stream and stores the byte count (0 without a stream).
// True when the stream reports no error.
template<class Transfer>
bool TransferThroughStream(FileEntryData& entry, uint64_t* countOut, Transfer transfer)
{
    uint64_t ignored;
    uint64_t& count = countOut ? *countOut : ignored;
    count = 0;
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    errno = 0;
    count = transfer(stream);
    return TakeStreamError(entry, stream, errno);
}

bool SeekFromStart(FileEntryData& entry, FILE* stream, uint64_t position)
{
    if (position > uint64_t(INT64_MAX))
    {
        entry.SetLastError(kFileErrorFailure);
        return false;
    }
    if (fseeko(stream, off_t(position), SEEK_SET) != 0)
        return FailWithErrno(entry);
    return true;
}

// A stream that has not buffered anything yet keeps no position of its own: its position is the
// descriptor's. Reading such a stream straight from the descriptor spares the buffer set-up
// (which asks the kernel for the block size) and leaves the stream as if stdio had read it. A
// stream that has not been read or written at all has no orientation yet and, not opened for
// appending, stands at 0: a read from the start then needs no seek. Every read here gives the
// stream the byte orientation a stdio read would, so the next one knows it may have moved.
bool ReadUnbufferedAt(FileEntryData& entry, FILE* stream, uint64_t position, uint64_t size, void* buffer, uint64_t& count)
{
    const int fd = fileno(stream);
    const bool atStart = position == 0 && fwide(stream, 0) == 0;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    bool clean = true;
    int error = 0;
    while (count < size)
    {
        const size_t want = size - count < size_t(SSIZE_MAX) ? size_t(size - count) : size_t(SSIZE_MAX);
        const uint64_t at = position + count;
        if (at > uint64_t(INT64_MAX))
            break;
        const ssize_t got = atStart ? read(fd, bytes + count, want) : pread(fd, bytes + count, want, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            clean = false;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        count += uint64_t(got);
    }
    // The stream's next read or write continues after the bytes read, as after a seek and a read.
    if (!atStart && lseek(fd, off_t(position + count), SEEK_SET) < 0 && clean)
    {
        clean = false;
        error = errno;
    }
    // Either way the descriptor may have moved: the stream takes the byte orientation a stdio read
    // would give it, so no later read takes it for one still standing at 0.
    fwide(stream, -1);
    if (!clean)
    {
        entry.SetLastError(FileErrorFromErrno(error != 0 ? error : EIO));
        return false;
    }
    entry.SetLastError(kFileErrorNone);
    return true;
}

FILE* OpenReadWriteKeepingContents(const char* path)
{
    // One open call creates a missing file and never empties an existing one, so a file that
    // appears between a check and a second open cannot be truncated.
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "r+b");
    if (stream == nullptr)
    {
        int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}
} // namespace

bool PosixFileSystem::Open(FileEntryData& entry, int32_t mode, int32_t flags)
{
    // An entry opened again must not leak the stream it holds.
    if (entry.GetNativeHandle() != nullptr)
        Close(entry);
    entry.SetHandler(this, this);
    const char* path = entry.GetPath();
    errno = 0;
    FILE* stream = nullptr;
    switch (mode)
    {
        case kFileOpenRead: stream = fopen(path, "rbe"); break;
        case kFileOpenWrite: stream = fopen(path, "wbe"); break;
        case kFileOpenReadWrite: stream = OpenReadWriteKeepingContents(path); break;
        case kFileOpenAppend:
            stream = fopen(path, "abe");
            if (stream != nullptr)
                fseeko(stream, 0, SEEK_END);
            break;
        default: errno = EINVAL; break;
    }
    entry.SetNativeHandle(stream);
    if (stream == nullptr)
        return FailWithErrno(entry);
    entry.SetLastError(kFileErrorNone);
    return true;
}

bool PosixFileSystem::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    if (__fbufsize(stream) == 0)
    {
        if (position > uint64_t(INT64_MAX))
        {
            entry.SetLastError(kFileErrorFailure);
            return false;
        }
        uint64_t count = 0;
        const bool clean = ReadUnbufferedAt(entry, stream, position, size, buffer, count);
        if (bytesRead)
            *bytesRead = count;
        return clean;
    }
    // Reading after a failed seek would hand back bytes from the wrong place.
    if (!SeekFromStart(entry, stream, position))
        return false;
    return TransferThroughStream(entry, bytesRead, [&](FILE* s) { return fread(buffer, 1, size, s); });
}

bool PosixFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    uint64_t count = 0;
    bool clean = TransferThroughStream(entry, &count, [&](FILE* s) { return fread(buffer, 1, size, s); });
    if (bytesRead)
        *bytesRead = count;
    return clean && count > 0;
}

bool PosixFileSystem::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    FILE* stream = StreamOf(entry);
    if (stream == nullptr || !SeekFromStart(entry, stream, position))
        return false;
    return Write(entry, size, data, bytesWritten);
}

bool PosixFileSystem::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    return TransferThroughStream(entry, bytesWritten, [&](FILE* s) { return fwrite(data, 1, size, s); });
}

bool PosixFileSystem::Close(FileEntryData& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return true;
    // Cleared first: whatever fclose answers, the stream is gone and must not be closed again.
    entry.SetLastError(kFileErrorNone);
    entry.SetNativeHandle(nullptr);
    if (fclose(stream) != 0)
        return FailWithErrno(entry);
    return true;
}

bool PosixFileSystem::Seek(FileEntryData& entry, int64_t offset, int32_t origin)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    if (fseeko(stream, off_t(offset), whence) != 0)
        return FailWithErrno(entry);
    return true;
}

uint64_t PosixFileSystem::GetPosition(FileEntryData& entry)
{
    FILE* stream = StreamOf(entry);
    if (stream == nullptr)
        return 0;
    off_t position = ftello(stream);
    return position < 0 ? 0 : uint64_t(position);
}

bool PosixFileSystem::SetSize(FileEntryData& entry, uint64_t size)
{
    if (size > uint64_t(INT64_MAX))
    {
        entry.SetLastError(kFileErrorFailure);
        return false;
    }
    // Buffered bytes written after a truncation of the path would grow the file again.
    if (FILE* stream = StreamOf(entry))
    {
        if (fflush(stream) != 0 || ftruncate(fileno(stream), off_t(size)) != 0)
            return FailWithErrno(entry);
        return true;
    }
    if (truncate(entry.GetPath(), off_t(size)) != 0)
        return FailWithErrno(entry);
    return true;
}

uint64_t PosixFileSystem::GetSize(FileEntryData& entry)
{
    struct stat info;
    // The stream's buffer may hold bytes the disk has not seen yet.
    if (FILE* stream = StreamOf(entry))
    {
        fflush(stream);
        if (fstat(fileno(stream), &info) != 0)
            return 0;
        return uint64_t(info.st_size);
    }
    if (stat(entry.GetPath(), &info) != 0)
        return 0;
    return uint64_t(info.st_size);
}

// ---- Paths --------------------------------------------------------------------------------------

core::string PosixFileSystem::GetHomeDirectory()
{
    Mutex::AutoLock lock(m_HomeDirectoryMutex);
    if (!m_HomeDirectoryRead || m_HomeDirectory.empty())
    {
        m_HomeDirectoryRead = true;
        const char* home = getenv("HOME");
        if (home == nullptr)
        {
            struct passwd entry;
            struct passwd* found = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr)
                home = found->pw_dir;
        }
        if (home != nullptr)
            m_HomeDirectory.assign(home);
    }
    return m_HomeDirectory;
}

core::string PosixFileSystem::ToAbsolute(const char* path)
{
    if (path == nullptr)
        path = "";
    if (IsAbsolute(path))
        return core::string(path, kMemString);
    // Only the current user's home is expanded: "~name" is an ordinary relative name here.
    if (path[0] == '~' && (path[1] == 0 || path[1] == '/'))
    {
        core::string home = GetHomeDirectory();
        if (home.empty())
        {
            // Without a home, "~/x" would become "/x"; no path is better than a wrong one.
            ErrorStringFormat("Cannot expand '~' in '%.200s': the home directory is unknown", path);
            return core::string(kMemString);
        }
        home.append(path + 1);
        return home;
    }
    return LocalFileSystem::ToAbsolute(path);
}

bool PosixFileSystem::GetParent(const char* path, core::string& parent)
{
    core::string text(path ? path : "", kMemTempAlloc);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    if (text.empty())
        return false;
    size_t slash = text.rfind('/');
    if (slash == core::string::npos)
        return false;
    parent.assign(text.c_str(), slash);
    return true;
}

const char* PosixFileSystem::GetLastPathComponent(const char* path)
{
    return FindFileNameInPath(path);
}

bool PosixFileSystem::IsDirectory(FileEntryData& entry)
{
    struct stat info;
    return stat(entry.GetPath(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixFileSystem::IsSymbolicLink(FileEntryData& entry)
{
    struct stat info;
    return lstat(entry.GetPath(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool PosixFileSystem::IsReadOnly(FileEntryData& entry)
{
    struct stat info;
    return lstat(entry.GetPath(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

DateTimeTicks PosixFileSystem::GetLastModificationTime(FileEntryData& entry)
{
    struct stat info;
    if (stat(entry.GetPath(), &info) != 0)
        return 0;
    return DateTimeTicks(UnixSecondsToDateTimeTicks(int64_t(info.st_mtime)));
}

bool PosixFileSystem::CreateAsFile(FileEntryData& entry)
{
    // Exclusive creation fails on anything already there, a link included, so nothing that
    // appears meanwhile is emptied or written through.
    int fd = open(entry.GetPath(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return FailWithErrno(entry);
    close(fd);
    return true;
}

bool PosixFileSystem::CreateAsDirectory(FileEntryData& entry)
{
    if (mkdir(entry.GetPath(), 0755) != 0)
        return FailWithErrno(entry);
    return true;
}

bool PosixFileSystem::ResolveRealPath(const char* path, FileEntryData& resolved)
{
    char buffer[PATH_MAX];
    if (path == nullptr || realpath(path, buffer) == nullptr)
        return FailWithErrno(resolved);
    return resolved.SetPath(buffer);
}

bool PosixFileSystem::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    // The bits come from what chmod will change: a link's own bits (0777) would otherwise be
    // applied to its target and open it to everyone.
    struct stat info;
    if (stat(entry.GetPath(), &info) != 0)
        return FailWithErrno(entry);
    mode_t mode = info.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (chmod(entry.GetPath(), mode) != 0)
        return FailWithErrno(entry);
    return true;
}

bool PosixFileSystem::Move(FileEntryData& source, FileEntryData& destination)
{
    errno = 0;
    bool moved = rename(source.GetPath(), destination.GetPath()) == 0;
    source.SetLastError(moved ? kFileErrorNone : FileErrorFromErrno(errno));
    return moved;
}

bool PosixFileSystem::Touch(FileEntryData& entry)
{
    if (utime(entry.GetPath(), nullptr) != 0)
        return FailWithErrno(entry);
    return true;
}

bool PosixFileSystem::Exists(FileEntryData& entry)
{
    return access(entry.GetPath(), F_OK) == 0;
}
