#pragma once
// Walks directory trees through the file system: each root is listed one level at a time and the
// visitor decides, per directory, whether the walk goes into it.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/FileSystemEntry.h"

class FileSystemHandler;

class DirectoryWalker
{
public:
    // Answer true to enter a directory (ignored for files).
    typedef bool (*Visitor)(const FileSystemEntry& entry, void* userData);

    DirectoryWalker() : m_Roots(kMemFile) {}

    // A null handler stands for the local handler; paths are resolved through the file system
    // either way.
    void AddRoot(const char* path, FileSystemHandler* handler = nullptr);
    void AddRoot(const core::string& path, FileSystemHandler* handler = nullptr) { AddRoot(path.c_str(), handler); }
    void Clear() { m_Roots.clear(); }
    // Walks every root in order (filter: EnumerateFlags); always true.
    bool Walk(Visitor visitor, void* userData, uint32_t filter);
    // Visits every entry of the directory, then walks the directories the visitor chose.
    static void WalkDirectory(const char* path, Visitor visitor, void* userData, uint32_t filter);

private:
    struct Root
    {
        core::string path;
        FileSystemHandler* handler;
    };
    dynamic_array<Root> m_Roots;
};
