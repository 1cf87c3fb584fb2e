/*
 * Reads and writes whole files and creates, moves, deletes and queries paths, with no state kept
 * between calls. Content goes through a local File object that is opened, used and closed within
 * one call. The path operations build a FileEntryData, which resolves the path and forwards the
 * request to its handler. The checks made before an entry is asked to act are separate lookups, so
 * the disk can change between a check and the action.
 */
#include "Runtime/Files/FileHelpers.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/PathFunctions.h"

namespace
{
// Opens the file for reading and takes its size from the open file, so the size and the bytes
// come from the same file even when the path is replaced meanwhile.
bool OpenForWholeRead(File& file, const core::string& path, uint64_t& size)
{
    if (!file.Open(path.c_str(), kFileOpenRead))
        return false;
    size = file.GetSize();
    return true;
}

bool ReadExactly(File& file, void* buffer, uint64_t size)
{
    uint64_t bytesRead = 0;
    // A size of 0 succeeds without a read, so an empty file does not depend on what Read answers
    // for no bytes. Otherwise a short read counts as a failure.
    return size == 0 || (file.Read(size, buffer, &bytesRead) && bytesRead == size);
}
} // namespace

bool ReadStringFromFile(core::string& out, const core::string& path)
{
    File file;
    uint64_t size = 0;
    if (!OpenForWholeRead(file, path, size))
        return false;
    out.resize(size_t(size));
    // The size comparison catches a file too large for size_t: with 32 bits, 4294967301 would be
    // cut to 5, and the string would hold 5 bytes of a much longer file.
    bool ok = out.size() == size && ReadExactly(file, out.mutable_data(), size);
    file.Close();
    // A fresh string under the same memory label drops the partly filled text, so the caller never
    // sees half a file.
    if (!ok)
        out = core::string(out.get_memory_label());
    return ok;
}

bool ReadBytesFromFile(dynamic_array<uint8_t>& out, const core::string& path)
{
    File file;
    uint64_t size = 0;
    if (!OpenForWholeRead(file, path, size))
        return false;
    // The bytes need no clearing first: a full read overwrites all of them, and after anything
    // less the array is replaced below.
    out.resize_uninitialized(size_t(size));
    bool ok = out.size() == size && ReadExactly(file, out.data(), size);
    file.Close();
    if (!ok)
        out = dynamic_array<uint8_t>(out.get_memory_label());
    return ok;
}

bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path)
{
    File file;
    if (!file.Open(path.c_str(), kFileOpenWrite))
        return false;
    uint64_t written = 0;
    // The result is kept rather than returned at once, so that the file is closed after a failed
    // write too.
    bool ok = file.Write(size, data, &written) && written == size;
    // Buffered bytes reach the disk at close: a failure there loses them.
    bool closed = file.Close();
    return ok && closed;
}

bool ReadFileRange(const core::string& path, void* buffer, uint64_t position, uint64_t size)
{
    File file;
    if (!file.Open(path.c_str(), kFileOpenRead))
        return false;
    uint64_t bytesRead = 0;
    // Getting fewer bytes than asked for is a failure, but the buffer may already hold the part
    // that was read.
    bool ok = file.ReadAt(position, size, buffer, &bytesRead) && bytesRead == size;
    file.Close();
    return ok;
}

bool CreateEmptyFile(const char* path)
{
    FileEntryData entry(path);
    // An existing file is left as it is, contents included; only a missing one is created.
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateAsFile();
}

bool CreateFileIfParentExists(const core::string& path)
{
    if (!DirectoryExists(GetParentPath(path)))
        return false;
    FileEntryData entry(path.c_str());
    return entry.CreateAsFile();
}

bool CreateDirectoryIfMissing(const char* path, bool recursive)
{
    FileEntryData entry(path);
    // Whatever already exists decides the answer, so the creation below runs only for a path where
    // nothing was found.
    if (entry.Exists())
        return entry.IsDirectory();
    if (recursive)
        return CreateDirectoryRecursive(core::string(path ? path : "", kMemTempAlloc));
    return entry.CreateAsDirectory();
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (DirectoryExists(path))
        return true;
    core::string parent = GetParentPath(path);
    // The parent is there, so one level is enough. The file check keeps a file of the same name
    // from being taken for a place to create the directory.
    if (DirectoryExists(parent))
        return !FileExists(path) && CreateDirectory(path);
    // No parent left to create and still no directory: nothing was made, so say so.
    if (parent.empty() || parent == path)
        return false;
    // Parents come first. With only "a" present, "a/b/c" first calls itself for "a/b", which is
    // created under "a"; the second call then finds its parent and creates "a/b/c". The second
    // call cannot loop, because it runs only once the parent exists.
    return CreateDirectoryRecursive(parent) && CreateDirectoryRecursive(path);
}

bool DeletePathIfExists(const char* path, bool recursive)
{
    FileEntryData entry(path);
    return entry.Exists() && entry.Delete(recursive);
}

bool IsFileLocked(const core::string& path)
{
    FileEntryData entry(path.c_str());
    return entry.IsLocked();
}

bool MoveFileNotDirectory(const core::string& from, const core::string& to)
{
    if (DirectoryExists(from))
    {
        ErrorStringFormat("Path %s is a directory", from.c_str());
        return false;
    }
    return MoveFileWithBackup(from, to);
}

bool MovePath(const core::string& from, const core::string& to)
{
    if (!ParentDirectoryExists(to))
        return false;
    // On a disk that ignores letter case, renaming "Data" to "data" finds the source itself as the
    // target directory. Comparing in lower case lets that rename through, while a different
    // existing directory still stops the move.
    if (ToLower(from) != ToLower(to) && DirectoryExists(to))
        return false;
    if (from.empty() || to.empty())
        return false;
    FileEntryData source(from.c_str());
    FileEntryData target(to.c_str());
    return source.MoveTo(target, kCopyKeepBackup);
}

bool ParentDirectoryExists(const core::string& path)
{
    // The path is made absolute first, so a bare name such as "save.txt" is judged by the current
    // directory and not by an empty parent.
    core::string parent = GetParentPathWithSeparators(ToAbsolutePath(path), "/");
    return parent.empty() || DirectoryExists(parent);
}

bool IsSymbolicLinkPath(const core::string& path)
{
    FileEntryData entry(path.c_str());
    return entry.IsSymbolicLink();
}

core::string ResolveSymbolicLinkPath(const core::string& path)
{
    if (!path.empty())
    {
        FileEntryData entry(path.c_str());
        FileEntryData resolved;
        // A link that cannot be resolved falls through to the copy of the given path below, so the
        // caller gets a usable string but no sign of the failure.
        if (entry.IsSymbolicLink() && entry.ResolveRealPath(resolved))
            return core::string(resolved.GetPath(), kMemString);
    }
    return core::string(path, kMemString);
}

bool IsDirectoryReadOnly(const core::string& path)
{
    if (path.empty())
        return false;
    FileEntryData entry(path.c_str());
    // The entry's path is already absolute, so even a bare file name has a parent to ask about.
    // The same entry is then bound again to that parent.
    if (!entry.IsDirectory())
        entry.SetPath(GetParentPathWithSeparators(core::string(entry.GetPath(), kMemTempAlloc), "/").c_str());
    return entry.IsReadOnly();
}

DateTimeTicks GetFileLastModificationTime(const core::string& path)
{
    FileEntryData entry(path.c_str());
    return entry.GetLastModificationTime();
}

bool TouchFile(const core::string& path)
{
    FileEntryData entry(path.c_str());
    return entry.Touch();
}
