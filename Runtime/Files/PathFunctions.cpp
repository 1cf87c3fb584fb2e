/*
 * Answers most path questions through a short-lived FileEntryData that is given the absolute form
 * of the path and then asked for one operation. Deletion instead hands the path as given to the
 * FileSystem, and a move builds its two entries from the paths as given. Without a file system,
 * ToAbsolutePath returns the path unchanged, and the calls that need the FileSystem itself answer
 * false.
 */
#include "Runtime/Files/PathFunctions.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"

core::string ToAbsolutePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem ? fileSystem->ToAbsolute(path.c_str()) : core::string(path, kMemString);
}

bool IsAbsolutePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->IsAbsolute(path.c_str());
}

namespace
{
// Even the empty path names something: the current directory.
bool SetAbsolute(FileEntryData& entry, const core::string& path)
{
    return entry.SetPath(ToAbsolutePath(path).c_str());
}
} // namespace

bool FileExists(const core::string& path)
{
    FileEntryData entry;
    SetAbsolute(entry, path);
    // Exists also accepts directories, so they have to be ruled out separately.
    return !entry.IsDirectory() && entry.Exists();
}

bool DirectoryExists(const core::string& path)
{
    FileEntryData entry;
    SetAbsolute(entry, path);
    return entry.IsExistingDirectory();
}

bool PathExists(const core::string& path)
{
    // Tested before the path is made absolute, since an empty path would then name the current
    // directory and be found.
    if (path.empty())
        return false;
    FileEntryData entry;
    SetAbsolute(entry, path);
    return entry.Exists();
}

uint64_t GetFileSize(const core::string& path)
{
    FileEntryData entry;
    SetAbsolute(entry, path);
    return entry.GetSize();
}

bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags)
{
    FileEntryData entry;
    SetAbsolute(entry, path);
    return entry.SetFileFlags(mask, flags);
}

bool TestPathFileFlagBit2(const core::string& path)
{
    FileEntryData entry;
    SetAbsolute(entry, path);
    return entry.TestFileFlagBit2();
}

bool CreateDirectory(const core::string& path)
{
    FileEntryData entry;
    if (!SetAbsolute(entry, path))
        return false;
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    FileSystem* fileSystem = GetFileSystem();
    core::string reason = fileSystem ? fileSystem->GetLastErrorMessage() : core::string();
    PrintConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", entry.GetPath(), reason.c_str(), FileSystem::GetCurrentDirectory().c_str());
    return false;
}

bool DeleteFileOrDirectory(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    // The flag passed here is the only difference from DeletePath: true also removes what a
    // directory contains.
    return fileSystem != nullptr && fileSystem->Delete(path.c_str(), true);
}

bool DeletePath(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->Delete(path.c_str(), false);
}

bool MoveFileWithBackup(const core::string& from, const core::string& to)
{
    FileEntryData source(from.c_str());
    FileEntryData target(to.c_str());
    return source.MoveTo(target, kCopyKeepBackup);
}

size_t FillMemory32(void* buffer, uint32_t value, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // Rounds down to a multiple of four. For count 10, whole is 8: the loop writes at offsets 0
    // and 4, and the last memcpy adds the value's first 2 bytes at offset 8.
    size_t whole = count & ~size_t(3);
    // Copying with memcpy lets the buffer start at any alignment.
    for (size_t i = 0; i < whole; i += 4)
        memcpy(out + i, &value, 4);
    memcpy(out + whole, &value, count - whole);
    return count;
}
