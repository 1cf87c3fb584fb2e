#pragma once
// Small helpers shared by the POSIX handler's source files.
#include <cerrno>
#include <cstdio>
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/Internal/PosixErrors.h"

// The entry's open stream, or null.
inline FILE* StreamOf(const FileEntryData& entry)
{
    return static_cast<FILE*>(entry.GetNativeHandle());
}

// Leaves the mapped errno in the entry and answers false.
inline bool FailWithErrno(FileEntryData& entry)
{
    entry.SetLastError(FileErrorFromErrno(errno));
    return false;
}
