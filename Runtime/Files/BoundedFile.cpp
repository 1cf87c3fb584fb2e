/*
 * Reads whole files in chunks under a caller's byte limit, and replaces files by writing a
 * temporary one and renaming it. Both kinds of reader wrap their container in a small adapter with
 * clear and append, so a single loop serves bytes and text. The cache file functions put a folder
 * check in front of the same code. Failures come back as a status.
 */
#include "Runtime/Files/BoundedFile.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/PathConfinement.h"

namespace
{
// Reads until the end of the file or past the bound, whichever comes first, into storage that
// grows with what arrived.
template <class Target>
BoundedReadStatus ReadUpTo(const char* path, uint64_t minimumBytes, uint64_t maximumBytes, OversizedFile oversized, Target& out)
{
    out.clear();
    if (path == nullptr || *path == '\0')
        return BoundedReadStatus::kMissing;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return BoundedReadStatus::kMissing;
    char chunk[16384];
    uint64_t total = 0;
    BoundedReadStatus status = BoundedReadStatus::kRead;
    for (;;)
    {
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            status = BoundedReadStatus::kFailed;
            break;
        }
        if (n == 0)
            break;
        // With a maximum of 20000, chunks of 16384 and 10000 make 26384: refusing ends as too
        // large, while keeping the first bytes trims the second chunk to 3616. The test comes
        // before the append, so the target never holds more than the maximum.
        uint64_t take = uint64_t(n);
        if (total + take > maximumBytes)
        {
            if (oversized == OversizedFile::kRefuse)
            {
                status = BoundedReadStatus::kTooLarge;
                break;
            }
            take = maximumBytes - total;
        }
        if (!out.append(chunk, size_t(take)))
        {
            status = BoundedReadStatus::kFailed;
            break;
        }
        total += take;
        // When refusing, the loop must read once more at exactly the maximum, because only a read
        // of 0 bytes shows that the file ends there.
        if (total == maximumBytes && oversized == OversizedFile::kKeepFirst)
            break;
    }
    close(fd);
    if (status == BoundedReadStatus::kRead && total < minimumBytes)
        status = BoundedReadStatus::kTooSmall;
    if (status != BoundedReadStatus::kRead)
        out.clear();
    return status;
}

// Appends a run of bytes the same way to either kind of storage; false when it could not grow.
struct ByteTarget
{
    dynamic_array<uint8_t>& bytes;
    void clear() { bytes.clear(); }
    bool append(const char* data, size_t size)
    {
        const size_t old = bytes.size();
        // The size is compared before the copy, which would write past the storage if it had not
        // grown.
        bytes.resize_uninitialized(old + size);
        if (bytes.size() != old + size)
            return false;
        memcpy(bytes.data() + old, data, size);
        return true;
    }
};

struct TextTarget
{
    core::string& text;
    void clear() { text.clear(); }
    bool append(const char* data, size_t size)
    {
        const size_t old = text.size();
        text.append(data, size);
        return text.size() == old + size;
    }
};

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0)
    {
        // A write may take only a part: if 4096 of 10000 bytes go out, the loop continues with the
        // other 5904. A result of 0 counts as failure, so the loop cannot spin without progress.
        const ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

bool RefusedOutsideFolder(const core::string& folder, const core::string& path)
{
    if (IsPathInsideFolder(path.c_str(), folder.c_str()))
        return false;
    ErrorStringFormat("Cache file path '%s' is outside the cache folder '%s'; it is not used.", path.c_str(), folder.c_str());
    return true;
}
} // namespace

BoundedReadStatus ReadBoundedFile(const char* path, uint64_t minimumBytes, uint64_t maximumBytes, dynamic_array<uint8_t>& out, OversizedFile oversized)
{
    ByteTarget target{out};
    return ReadUpTo(path, minimumBytes, maximumBytes, oversized, target);
}

BoundedReadStatus ReadBoundedTextFile(const char* path, uint64_t maximumBytes, core::string& out, OversizedFile oversized)
{
    TextTarget target{out};
    // The minimum of 0 makes an empty file a successful read of empty text.
    return ReadUpTo(path, 0, maximumBytes, oversized, target);
}

FileWriteStatus ReplaceFileContents(const char* path, const FilePart* parts, size_t partCount)
{
    if (path == nullptr || *path == '\0')
        return FileWriteStatus::kOpenFailed;
    // Placed beside the target, so the rename stays within one directory and replaces the old file
    // in one step.
    core::string temporary(path);
    temporary += ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return FileWriteStatus::kOpenFailed;
    bool ok = true;
    // Stops at the first part that fails. A part of size 0 is skipped without using its data
    // pointer, and with no parts the new file is empty.
    for (size_t i = 0; i < partCount && ok; ++i)
        ok = parts[i].size == 0 || WriteAll(fd, parts[i].data, parts[i].size);
    // Written bytes can still be lost at close (a full disk on a network file system).
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path) == 0;
    if (!ok)
        (void)unlink(temporary.c_str());
    return ok ? FileWriteStatus::kWritten : FileWriteStatus::kWriteFailed;
}

BoundedReadStatus ReadCacheFile(const core::string& folder, const core::string& path, uint64_t minimumBytes, uint64_t maximumBytes,
    dynamic_array<uint8_t>& out)
{
    // Cleared here too, since a refused path returns before the reader that would clear it.
    out.clear();
    if (RefusedOutsideFolder(folder, path))
        return BoundedReadStatus::kOutsideFolder;
    return ReadBoundedFile(path.c_str(), minimumBytes, maximumBytes, out);
}

FileWriteStatus WriteCacheFile(const core::string& folder, const core::string& path, const FilePart* parts, size_t partCount)
{
    if (RefusedOutsideFolder(folder, path))
        return FileWriteStatus::kOutsideFolder;
    return ReplaceFileContents(path.c_str(), parts, partCount);
}
