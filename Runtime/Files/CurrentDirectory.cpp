#include "Runtime/Files/CurrentDirectory.h"
#include <cstring>
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"

void SetCurrentDirectory(const core::string& path)
{
    FileSystem::SetCurrentDirectory(path);
}

core::string GetCurrentDirectory()
{
    return FileSystem::GetCurrentDirectory();
}

void ResetCurrentDirectory()
{
    FileSystem::SetCurrentDirectory(core::string(kMemTempAlloc));
}

core::string MakeRelativeToCurrentDirectory(const core::string& path)
{
    core::string current = FileSystem::GetCurrentDirectory();
    if (path.size() <= current.size() || memcmp(path.c_str(), current.c_str(), current.size()) != 0 || path[current.size()] != '/')
        return core::string(kMemString);
    return StripLeadingSlash(core::string(path.c_str() + current.size(), kMemString));
}
