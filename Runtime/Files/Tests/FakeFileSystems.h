#pragma once
// Handlers over a plain map from path to bytes, for tests that need a second handler or a local
// disk without touching the disk. They record the sizes of reads and writes and can be told to
// fail.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Files/AccessorForwarding.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/LocalFileSystem.h"

struct MapFileStore
{
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    std::vector<uint64_t> readSizes;
    std::vector<uint64_t> writeSizes;
    // Writes fail once this many bytes went through; negative never.
    int64_t failWritesAfter = -1;
    uint64_t bytesWritten = 0;
    // Delete removes what it can but answers false.
    bool failDeletes = false;
    // Enumerate answers false, as a directory that cannot be read does.
    bool failListings = false;
    // Without it, Move answers "not supported" as the interface default does.
    bool supportsMove = true;
    int attachCount = 0;
    int releaseCount = 0;
};

// The data side of a map handler; the path rules come from Base or the derived fake.
template<class Base>
class MapHandler : public AccessorForwarding<Base>
{
public:
    MapFileStore store;

    bool Open(FileEntryData& entry, int32_t mode, int32_t flags) override;
    bool Close(FileEntryData& entry) override;
    uint64_t GetSize(FileEntryData& entry) override;
    bool IsDirectory(FileEntryData& entry) override { return store.directories.count(entry.GetPath()) != 0; }
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter) override;
    bool Exists(FileEntryData& entry) override;
    bool Move(FileEntryData& source, FileEntryData& destination) override;
    void AttachEntry(FileEntryData& entry) override { ++store.attachCount; entry.SetHandler(this, this); }
    void ReleaseEntry(FileEntryData& entry) override { ++store.releaseCount; }
};

// Claims the paths that start with its prefix ("fake:/").
class PrefixMapHandler : public MapHandler<FileSystemHandler>
{
public:
    explicit PrefixMapHandler(const char* prefix) : m_Prefix(prefix) {}
    bool IsPathHandled(const char* path) override { return m_Prefix.compare(0, m_Prefix.size(), path, std::min(strlen(path), m_Prefix.size())) == 0 && strlen(path) >= m_Prefix.size(); }
    core::string ToAbsolute(const char* path) override { return core::string((m_Prefix + path).c_str()); }
    bool IsAbsolute(const char* path) override { return IsPathHandled(path); }
    const char* GetName() override { return "Fake"; }

private:
    std::string m_Prefix;
};

// A local disk held in a map.
class MapLocalFileSystem : public MapHandler<LocalFileSystem>
{
public:
    core::string GetApplicationPath() override { return core::string("/app/player"); }
    core::string GetApplicationFolder() override { return core::string("/app"); }
};

LocalFileSystem* CreateMapLocalFileSystem(MemLabelIdentifier label);

// Whole-file helpers over the entry and File interfaces.
bool WriteWholeFile(const char* path, const std::string& bytes);
bool ReadWholeFile(const char* path, std::string& bytes);
bool WriteWholeEntry(FileEntryData& entry, const std::string& bytes, int32_t mode = kFileOpenWrite);
bool ReadWholeEntry(FileEntryData& entry, std::string& bytes);
std::vector<std::string> ListingPaths(const dynamic_array<FileSystemEntry>& listing);
// An archive holding the nodes (path inside the archive, bytes), made by the engine's writer and
// written through the file system.
bool WriteArchiveFile(const char* path, const std::vector<std::pair<std::string, std::string>>& nodes);
