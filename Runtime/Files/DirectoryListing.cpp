#include "Runtime/Files/DirectoryListing.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/FileSystemTypes.h"

namespace
{
bool ListInto(const core::string& path, bool recursive, uint32_t filter, PathSet& out, int32_t form, const core::string& base)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    dynamic_array<FileSystemEntry> records(kMemDynamicArray);
    bool listed = fileSystem->Enumerate(path.c_str(), records, recursive, filter);
    core::string prefix = form == kListingRelativeToCurrentDirectory ? FileSystem::GetCurrentDirectory() : core::string(base, kMemTempAlloc);
    for (const FileSystemEntry& record : records)
    {
        if (form == kListingAbsolute)
            out.insert(core::string(record.path, kMemString));
        else if (form == kListingRelativeToCurrentDirectory || form == kListingRelativeToBase)
            out.insert(core::string(SkipPathPrefix(record.path, prefix.c_str(), prefix.size(), true), kMemString));
    }
    return listed;
}
} // namespace

bool ListDirectoryInto(const core::string& path, PathSet& out, int32_t form, const core::string& base)
{
    return ListInto(path, false, kEnumerateAll, out, form, base);
}

bool ListDirectory(const core::string& path, PathSet& out, int32_t form, const core::string& base)
{
    return ListInto(path, false, kEnumerateAll, out, form, base);
}

bool ListDirectoryFiltered(const core::string& path, uint32_t filter, PathSet& out, int32_t form, const core::string& base)
{
    return ListInto(path, false, filter, out, form, base);
}

bool ListDirectoryRecursive(const core::string& path, PathSet& out, int32_t form, const core::string& base)
{
    return ListInto(path, true, kEnumerateAll, out, form, base);
}

bool IsDirectoryEmpty(const core::string& path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    dynamic_array<FileSystemEntry> records(kMemDynamicArray);
    return fileSystem->Enumerate(path.c_str(), records, false, kEnumerateAll) && records.empty();
}
