/*
 * Fills directory-listing records and decides which of them stay. AppendListingRecord builds each
 * record in place at the end of the caller's array, then hands it to IsFilteredOut, which judges
 * it by its kind flags and the last component of its path. The record must therefore be complete
 * before the filter sees it.
 */
#include "Runtime/Files/FileSystemEntry.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Files/Internal/AsciiText.h"

FileSystemEntry::FileSystemEntry() : modificationTime(0), isDirectory(false), isSymbolicLink(false), isHidden(false)
{
    path[0] = 0;
}

bool FileSystemEntry::SetPath(const char* text, size_t length)
{
    if (length > kMaxPathLength)
    {
        path[0] = 0;
        return false;
    }
    memcpy(path, text, length);
    // The text needs no terminator of its own. At the longest length, 1039, this writes index
    // 1039, the last byte of the 1040-byte buffer.
    path[length] = 0;
    return true;
}

namespace
{
bool EndsWithIgnoreCase(const char* text, size_t length, const char* suffix)
{
    size_t n = strlen(suffix);
    // Both lengths are unsigned, so without this test a short text would wrap the subtraction
    // below and move the pointer outside it.
    if (length < n)
        return false;
    return EqualBytesIgnoreCase(text + length - n, suffix, n);
}
} // namespace

bool IsFilteredOut(const FileSystemEntry& entry, uint32_t filter)
{
    if (filter == 0)
        return false;
    // One bit applies per record: a hidden file answers to 0x02 alone, so filter 0x08 drops "a"
    // but lets a hidden ".a" through.
    uint32_t kindBit;
    if (entry.isDirectory)
        kindBit = entry.isHidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipDirectories;
    else
        kindBit = entry.isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles;
    if (filter & kindBit)
        return true;
    if ((filter & (kEnumerateSkipVersionControlAndBackups | kEnumerateSkipTemporaryFiles)) == 0)
        return false;
    const char* name = FindLastPathComponent(entry.path, strlen(entry.path));
    size_t nameLength = strlen(name);
    if (filter & kEnumerateSkipVersionControlAndBackups)
    {
        // Tests the name itself, not isHidden, and covers directories too. The length check keeps
        // an empty name from reading index -1.
        if (name[0] == '.' || AsciiEqualIgnoreCase(name, "cvs") || (nameLength > 0 && name[nameLength - 1] == '~'))
            return true;
    }
    if ((filter & kEnumerateSkipTemporaryFiles) && !entry.isDirectory && EndsWithIgnoreCase(name, nameLength, ".tmp"))
        return true;
    return false;
}

bool AppendListingRecord(dynamic_array<FileSystemEntry>& out, const char* path, size_t pathLength, bool isDirectory,
                         bool isSymbolicLink, bool isHidden, DateTimeTicks modificationTime, uint32_t filter)
{
    // Refusing before the array grows leaves it unchanged, and means SetPath below cannot fail.
    if (pathLength > kMaxPathLength)
    {
        ErrorStringFormat("Listing skipped a path of %zu characters (at most %zu are supported): '%.200s...'",
                          pathLength, kMaxPathLength, path);
        return false;
    }
    FileSystemEntry& record = out.emplace_back();
    record.SetPath(path, pathLength);
    record.isDirectory = isDirectory;
    record.isSymbolicLink = isSymbolicLink;
    record.isHidden = isHidden;
    record.modificationTime = modificationTime;
    if (IsFilteredOut(record, filter))
        out.pop_back();
    return true;
}
