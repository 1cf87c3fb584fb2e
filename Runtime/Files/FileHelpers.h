#pragma once
// Whole-file reads and writes and simple changes by path, through whichever handler owns the
// path. Every path is made absolute against the file system's cached current directory.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/FileSystemTypes.h"

// The whole file. A file that cannot be opened leaves the target as it was; a failed read
// leaves it empty.
[[nodiscard]] bool ReadStringFromFile(core::string& out, const core::string& path);
[[nodiscard]] bool ReadBytesFromFile(dynamic_array<uint8_t>& out, const core::string& path);
// Creates or empties the file; true when every byte was written and the file closed cleanly.
[[nodiscard]] bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path);
// True when exactly size bytes were read at position.
[[nodiscard]] bool ReadFileRange(const core::string& path, void* buffer, uint64_t position, uint64_t size);

// True when a file is there afterwards; false when a directory is in the way.
[[nodiscard]] bool CreateEmptyFile(const char* path);
[[nodiscard]] bool CreateFileIfParentExists(const core::string& path);
// True when a directory is there afterwards; false when a file is in the way.
[[nodiscard]] bool CreateDirectoryIfMissing(const char* path, bool recursive);
// Creates every missing level; false when a file is in the way.
[[nodiscard]] bool CreateDirectoryRecursive(const core::string& path);
// False when nothing is there.
bool DeletePathIfExists(const char* path, bool recursive);
bool IsFileLocked(const core::string& path);
// Refuses directories (logged); otherwise MoveFileWithBackup.
[[nodiscard]] bool MoveFileNotDirectory(const core::string& from, const core::string& to);
// Never replaces an existing directory, except by a spelling of the source that differs only in
// letter case. An existing target file is kept as a backup until the move succeeded.
[[nodiscard]] bool MovePath(const core::string& from, const core::string& to);
// True when the parent is empty or an existing directory.
bool ParentDirectoryExists(const core::string& path);
bool IsSymbolicLinkPath(const core::string& path);
// The link's real path, or a copy of the path when it is no link or cannot be resolved.
core::string ResolveSymbolicLinkPath(const core::string& path);
// The directory's (or a file's parent directory's) owner cannot write it.
bool IsDirectoryReadOnly(const core::string& path);
// 0 when unknown.
DateTimeTicks GetFileLastModificationTime(const core::string& path);
[[nodiscard]] bool TouchFile(const core::string& path);
