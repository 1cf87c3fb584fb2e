#pragma once
// Whole-file reads with a size bound, and whole-file replacement through a temporary file, for the
// files the engine keeps for itself (program and pipeline caches, stored values) and for small
// system files. The bound is checked while reading, never taken from a size the file reports: a
// sysfs file reports 4096 bytes whatever it holds, a file may grow while it is read, and a damaged
// or hostile file must never claim more memory than its caller allows.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

enum class BoundedReadStatus
{
    kRead,
    kMissing,       // nothing could be opened at the path
    kTooSmall,      // fewer bytes than the caller's minimum
    kTooLarge,      // more bytes than the caller's maximum
    kFailed,        // a read error
    kOutsideFolder  // the path does not lie inside the folder it must stay in
};

// What to do with a file larger than the bound.
enum class OversizedFile
{
    kRefuse,     // kTooLarge, nothing kept
    kKeepFirst   // the first maximumBytes bytes, as kRead
};

// The whole file, between minimumBytes and maximumBytes long. On any status but kRead the target
// is left empty.
[[nodiscard]] BoundedReadStatus ReadBoundedFile(const char* path, uint64_t minimumBytes, uint64_t maximumBytes, dynamic_array<uint8_t>& out,
    OversizedFile oversized = OversizedFile::kRefuse);
[[nodiscard]] BoundedReadStatus ReadBoundedTextFile(const char* path, uint64_t maximumBytes, core::string& out,
    OversizedFile oversized = OversizedFile::kRefuse);

struct FilePart
{
    const void* data;
    size_t size;
};

enum class FileWriteStatus
{
    kWritten,
    kOpenFailed,    // the temporary file could not be made
    kWriteFailed,   // a write, the close or the rename failed
    kOutsideFolder  // the path does not lie inside the folder it must stay in
};

// Writes the parts one after another into "<path>.tmp" and renames that over the path, so a failed
// or interrupted write never leaves a damaged file where a reader would find it. On failure the
// temporary file is removed and the file at the path is as it was.
[[nodiscard]] FileWriteStatus ReplaceFileContents(const char* path, const FilePart* parts, size_t partCount);

// Cache files: the same, for a path that must lie inside the engine's cache folder. A path that
// climbs out or lies elsewhere is refused with one error and nothing is read or written.
[[nodiscard]] BoundedReadStatus ReadCacheFile(const core::string& folder, const core::string& path, uint64_t minimumBytes, uint64_t maximumBytes,
    dynamic_array<uint8_t>& out);
[[nodiscard]] FileWriteStatus WriteCacheFile(const core::string& folder, const core::string& path, const FilePart* parts, size_t partCount);
