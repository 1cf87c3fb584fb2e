/*
 * Resolves relative paths against the current directory at the time of the call, and binds entries
 * with this object as both handler and file operations.
 */
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"

core::string LocalFileSystem::ToAbsolute(const char* path)
{
    if (IsAbsolute(path))
        return core::string(path, kMemString);
    return JoinPath(FileSystem::GetCurrentDirectory().c_str(), path);
}

void LocalFileSystem::AttachEntry(FileEntryData& entry)
{
    entry.SetHandler(this, this);
}
