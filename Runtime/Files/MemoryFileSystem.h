#pragma once
// The "Memory" handler: a whole directory tree in process memory under a root ("mem:/" for the
// file system's instance). Keys are the paths after the root with ASCII letters folded, so
// "mem:/A/B.txt" and "mem:/a/b.TXT" are one file; a node keeps the spelling it was created with
// for listings. No operation requires a parent directory to exist.
//
// One recursive mutex guards the map and every node; file contents are shared MemoryFileData
// that open files read and write outside that mutex. After Copy both nodes share their data
// until either is first opened for writing, which gives that node its own copy.
#include "Runtime/Files/AccessorForwarding.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Threads/Mutex.h"

class MemoryFileData;
struct MemoryFileNode;
struct MemoryFileNodeMap;

class MemoryFileSystem : public AccessorForwarding<FileSystemHandler>
{
public:
    // The root is stored without its trailing '/'. An empty root claims every path.
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    // Modes 0-3; a reader is refused while the file is open for writing, a second writer too.
    bool Open(FileEntryData& entry, int32_t mode, int32_t flags) override;
    bool Close(FileEntryData& entry) override;
    uint64_t GetSize(FileEntryData& entry) override;

    // Paths that start with the root followed by '/' (or that are the root).
    bool IsPathHandled(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "Memory"; }
    // True when the parent exists.
    bool GetParent(const char* path, core::string& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool TestFileFlagBit2(FileEntryData& entry) override;
    bool IsSymbolicLink(FileEntryData& entry) override { return false; }
    DateTimeTicks GetLastModificationTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool QueryFileInfo128(FileEntryData&, FileInfo128&) override { return false; }
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursively(FileEntryData&) override { return false; }
    bool Lock(FileEntryData& entry, int32_t lockMode) override;
    bool Copy(FileEntryData& source, FileEntryData& destination) override;
    bool Move(FileEntryData& source, FileEntryData& destination) override;
    bool IsAvailable(FileEntryData&, bool) override { return false; }
    bool Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    // Gives a path (made a directory node when missing) contiguous data over the bytes; the bytes
    // are freed with the data only when ownership is given.
    bool SetFileData(const char* path, void* bytes, uint64_t length, bool takeOwnership);
    // True when only the root exists.
    bool IsEmpty();
    // Contiguous bytes of a file until UnlockFileData; false for directories and empty files.
    bool LockFileData(const char* path, void*& bytes, uint64_t& size);
    bool UnlockFileData(const char* path, void* bytes);
    // References held on the path's data (its node and open files); 0 without data.
    int32_t GetReferenceCount(const char* path);

private:
    core::string MakeKey(const char* path) const;
    // The caller holds the mutex.
    MemoryFileNode* FindNode(const core::string& key);
    MemoryFileNode* GetOrCreateNode(const char* path, bool asDirectory);
    void DestroyNode(MemoryFileNode* node);
    // The path's data with one more reference, or null.
    MemoryFileData* RetainFileData(const char* path);
    // Appends the records below a directory key; paths are relative unless absolute is set.
    bool ListLocked(const core::string& directoryKey, bool absolute, bool recursive, uint32_t filter, dynamic_array<FileSystemEntry>& out);

    MemoryFileNodeMap* m_Nodes;
    Mutex m_Mutex;
    core::string m_Root;
};
