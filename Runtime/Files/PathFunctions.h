#pragma once
// Questions and simple changes by path, for engine code that does not want to build entries
// itself. Each makes the path absolute against the file system's cached current directory,
// resolves it to its handler, asks one operation and answers. Safe on any thread.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

core::string ToAbsolutePath(const core::string& path);
bool IsAbsolutePath(const core::string& path);
// Something that is not a directory exists there.
bool FileExists(const core::string& path);
bool DirectoryExists(const core::string& path);
// A file or a directory; false for the empty path.
bool PathExists(const core::string& path);
// 0 when unknown.
uint64_t GetFileSize(const core::string& path);
bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags);
bool TestPathFileFlagBit2(const core::string& path);
// Creates the last component only. True when a directory is there at the end; a file in the
// way gives false quietly, a failed creation prints why.
bool CreateDirectory(const core::string& path);
// A file, or a directory with everything in it.
bool DeleteFileOrDirectory(const core::string& path);
// A file, or an empty directory.
bool DeletePath(const core::string& path);
// Moves a file or directory; an existing target is kept as "<target>.bak" until the move has
// succeeded and put back when it failed.
bool MoveFileWithBackup(const core::string& from, const core::string& to);

// Repeats the value's four bytes over the first count bytes (a tail of 1 to 3 bytes gets the
// value's first bytes); answers count.
size_t FillMemory32(void* buffer, uint32_t value, size_t count);
