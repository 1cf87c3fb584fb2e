#pragma once
// One result of a directory listing, and the filter every handler applies to its listings.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Files/FileSystemTypes.h"

struct FileSystemEntry
{
    char path[kPathBufferSize];
    DateTimeTicks modificationTime;
    bool isDirectory;
    bool isSymbolicLink;
    // The name begins with '.' (local files only).
    bool isHidden;

    FileSystemEntry();
    // False, with the path cleared, when the path is longer than kMaxPathLength.
    bool SetPath(const char* text, size_t length);
};

// True when the filter (EnumerateFlags) drops the record. The name is its last path component.
bool IsFilteredOut(const FileSystemEntry& entry, uint32_t filter);

// Appends a record and takes it back at once when the filter drops it. A path too long for a
// record is refused with an error. Returns false only for that refusal.
bool AppendListingRecord(dynamic_array<FileSystemEntry>& out, const char* path, size_t pathLength, bool isDirectory,
                         bool isSymbolicLink, bool isHidden, DateTimeTicks modificationTime, uint32_t filter);
