#pragma once
// A resolved path: the path text and the handler that owns it. Every operation on a path is a
// call on that handler with the entry as argument. An entry is bound (AttachEntry) to exactly one
// handler from the moment its path is set until it is destroyed or reassigned (ReleaseEntry).
// Entries are not shared between threads.
#include "Runtime/Files/FileSystemTypes.h"

class File;
class FileOperations;
class FileSystemHandler;

class FileEntryData
{
public:
    FileEntryData();
    // Set from a path as SetPath does.
    explicit FileEntryData(const char* path);
    // Bound to the given handler without looking up the path's handler.
    FileEntryData(const char* path, FileSystemHandler* handler);
    // The path, handler and file operations of other, attached again by its handler.
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other) { Assign(other); return *this; }
    ~FileEntryData();

    // Resolves a path: backslashes become '/', a relative path becomes absolute against the
    // file system's cached current directory, the file system picks the handler and the handler
    // attaches the entry. A path longer than kMaxPathLength is refused with an error: the entry
    // is left empty (no handler, error kFileErrorFailure) and the answer is false.
    bool SetPath(const char* path);
    // Binds to a given handler, no lookup. Refuses over-long paths like SetPath.
    bool SetPathWithHandler(const char* path, FileSystemHandler* handler);
    void CopyAndAttach(const FileEntryData& other);
    // Assigning an entry to itself does nothing.
    void Assign(const FileEntryData& other);
    // Back to the empty entry, releasing the handler.
    void Clear();

    const char* GetPath() const { return m_Path; }
    FileSystemHandler* GetHandler() const { return m_Handler; }
    FileOperations* GetFileOperations() const { return m_FileOperations; }
    // Used by handlers when they attach an entry.
    void SetHandler(FileSystemHandler* handler, FileOperations* operations) { m_Handler = handler; m_FileOperations = operations; }
    // Used by handlers when they attach an entry: replaces the path text (another spelling of
    // the same path) without binding again. A text longer than kMaxPathLength is refused and
    // the path stays.
    bool ReplacePathText(const char* path, size_t length);
    void* GetNativeHandle() const { return m_NativeHandle; }
    void SetNativeHandle(void* handle) { m_NativeHandle = handle; }
    FileError GetLastError() const { return m_LastError; }
    void SetLastError(FileError error) { m_LastError = error; }
    // True when both entries would reach the same handler and per-file operations.
    bool SharesHandlerWith(const FileEntryData& other) const { return m_Handler == other.m_Handler && m_FileOperations == other.m_FileOperations; }

    // Forwarders to the handler; false, 0 or empty when the entry has none.
    bool IsDirectory();
    bool TestFileFlagBit2();
    bool IsSymbolicLink();
    bool IsReadOnly();
    bool SetReadOnly(bool readOnly);
    DateTimeTicks GetLastModificationTime();
    bool IsLocked();
    bool SetFileFlags(uint32_t mask, uint32_t flags);
    bool CreateAsFile();
    bool CreateAsDirectory();
    bool Delete(bool recursive);
    bool DeleteRecursively();
    bool ResolveRealPath(FileEntryData& resolved);
    bool Touch();
    FileInfo128 GetFileInfo128();
    bool IsAvailable(bool flag);
    bool Exists();
    // Through the file operations, so an entry made for a standalone accessor answers too.
    uint64_t GetSize();
    bool IsExistingDirectory();
    // Exists according to the file system's local handler, whatever this entry's handler is.
    bool ExistsOnLocalDisk();
    bool QueryFileInfo128(FileInfo128& info);
    bool GetParent(FileEntryData& parent);
    // Process-level lock; on success a given file takes over this entry and its open stream.
    bool Lock(int32_t lockMode, File* file);

    // The handler's Move, whatever the target's handler.
    bool Move(FileEntryData& target);
    // The handler's Move when both entries share handler and file operations; else error 10.
    bool MoveWithinHandler(FileEntryData& target);
    // Copies a file or a directory tree to the target (CopyFlags). Copying onto itself or into
    // its own subtree is refused.
    bool CopyTo(FileEntryData& target, uint32_t flags);
    // Copy, then delete the source; a failure removes the copy or rolls the source back.
    bool MoveByCopy(FileEntryData& target, uint32_t flags);
    // A handler move when possible, else copy and delete; with kCopyKeepBackup an existing target
    // is kept as "<target>.bak" until the move succeeded and put back when it failed.
    bool MoveTo(FileEntryData& target, uint32_t flags);

private:
    bool CopyPathIn(const char* path, size_t length);

    char m_Path[kPathBufferSize];
    FileSystemHandler* m_Handler;
    FileOperations* m_FileOperations;
    // A word that belongs to whoever holds the entry; cleared on every copy.
    void* m_Word;
    void* m_NativeHandle;
    FileError m_LastError;
};

// Pointer just after the last '/', else after the last '\', else the text itself.
const char* FindFileNameInPath(const char* path);
