#include "Runtime/Files/DirectoryWalker.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"

void DirectoryWalker::AddRoot(const char* path, FileSystemHandler* handler)
{
    if (handler == nullptr && GetFileSystem())
        handler = GetFileSystem()->GetLocalHandler();
    m_Roots.push_back(Root{core::string(path, kMemFile), handler});
}

bool DirectoryWalker::Walk(Visitor visitor, void* userData, uint32_t filter)
{
    for (const Root& root : m_Roots)
        WalkDirectory(root.path.c_str(), visitor, userData, filter);
    return true;
}

void DirectoryWalker::WalkDirectory(const char* path, Visitor visitor, void* userData, uint32_t filter)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    dynamic_array<FileSystemEntry> entries(kMemDynamicArray);
    if (!fileSystem->EnumerateShallow(path, entries, filter))
        return;
    dynamic_array<uint8_t> descend(kMemTempAlloc);
    descend.resize_uninitialized(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        descend[i] = visitor(entries[i], userData) && entries[i].isDirectory;
    for (size_t i = 0; i < entries.size(); ++i)
        if (descend[i])
            WalkDirectory(entries[i].path, visitor, userData, filter);
}
