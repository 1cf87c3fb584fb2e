#pragma once
// The handler named "Chain": stands for an ordered list of handlers and passes each operation
// to them, asking the last added first. The file system's default handler becomes a chain of
// [local disk, data archive] once the player's data archive is installed, so a path is looked up
// in the archive first. The chain keeps no lock: children are added before it is published and
// never changed afterwards. It does not own its children.
#include "Runtime/Files/FileSystemHandler.h"

class ChainFileSystem : public FileSystemHandler
{
public:
    explicit ChainFileSystem(MemLabelIdentifier label = kMemFile) : m_Handlers(label) {}

    ChainFileSystem& Add(FileSystemHandler* handler) { m_Handlers.push_back(handler); return *this; }
    void Set(FileSystemHandler* handler) { m_Handlers.clear(); m_Handlers.push_back(handler); }
    void Remove(FileSystemHandler* handler);
    void Clear() { m_Handlers.clear(); }
    const dynamic_array<FileSystemHandler*>& GetHandlers() const { return m_Handlers; }

    // The child whose Open succeeds binds the entry to itself, so later per-file calls reach it.
    bool Open(FileEntryData& entry, int32_t mode, int32_t flags) override;
    bool ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileEntryData&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData&) override { return true; }
    bool Seek(FileEntryData&, int64_t, int32_t) override { return false; }
    uint64_t GetPosition(FileEntryData&) override { return 0; }
    bool SetSize(FileEntryData&, uint64_t) override { return false; }
    uint64_t GetSize(FileEntryData& entry) override;

    bool IsPathHandled(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "Chain"; }
    bool GetParent(const char* path, core::string& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool TestFileFlagBit2(FileEntryData& entry) override;
    bool IsSymbolicLink(FileEntryData& entry) override;
    DateTimeTicks GetLastModificationTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool QueryFileInfo128(FileEntryData& entry, FileInfo128& info) override;
    bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursively(FileEntryData& entry) override { return Delete(entry, true); }
    bool ResolveRealPath(const char* path, FileEntryData& resolved) override;
    bool Lock(FileEntryData& entry, int32_t lockMode) override;
    bool Copy(FileEntryData& source, FileEntryData& destination) override;
    bool Move(FileEntryData& source, FileEntryData& destination) override;
    FileInfo128 GetFileInfo128(FileEntryData& entry) override;
    bool IsAvailable(FileEntryData& entry, bool flag) override;
    bool Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter) override;
    bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    // The first child, last added first, that has the entry's path.
    FileSystemHandler* FindExisting(FileEntryData& entry);
    template<class Call> bool AnyChild(Call call);

    dynamic_array<FileSystemHandler*> m_Handlers;
};
