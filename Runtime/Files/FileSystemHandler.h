#pragma once
// The interface every file-system handler implements: it owns some set of paths and answers
// every operation on an entry bound to it. Operations the base answers "not supported" leave
// kFileErrorNotSupported in the entry.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystemTypes.h"

#include "Runtime/Files/FileSystemEntry.h"

class FileSystemHandler : public FileOperations
{
public:
    // The handler claims the path. The FileSystem asks its handlers from the last mounted to the
    // first and takes the first that says yes.
    virtual bool IsPathHandled(const char* path) = 0;
    virtual core::string ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    // Binds an entry whose path this handler owns: sets its handler and file operations.
    // Called whenever an entry is set from a path or copied.
    virtual void AttachEntry(FileEntryData& entry) = 0;
    // Gives back what the handler holds for the entry; called when it is destroyed or reassigned.
    virtual void ReleaseEntry(FileEntryData& entry) = 0;
    virtual const char* GetName() { return ""; }
    virtual bool GetParent(const char* path, core::string& parent) { return false; }
    // Pointer into path after the last '/' (else the last '\'), or null.
    virtual const char* GetLastPathComponent(const char* path) { return nullptr; }
    virtual bool IsDirectory(FileEntryData& entry) = 0;
    // File flag value 4 is set on the file.
    virtual bool TestFileFlagBit2(FileEntryData& entry);
    virtual bool IsSymbolicLink(FileEntryData& entry);
    virtual bool IsReadOnly(FileEntryData& entry);
    virtual DateTimeTicks GetLastModificationTime(FileEntryData& entry);
    // Locked against this process (by another process, or open for writing).
    virtual bool IsLocked(FileEntryData& entry);
    virtual bool QueryFileInfo128(FileEntryData& entry, FileInfo128& info) { return false; }
    // New flags = (old flags & ~mask) | flags.
    virtual bool SetFileFlags(FileEntryData& entry, uint32_t mask, uint32_t flags) { return false; }
    // Creates an empty file; false when something is already there.
    [[nodiscard]] virtual bool CreateAsFile(FileEntryData& entry) { return false; }
    [[nodiscard]] virtual bool CreateAsDirectory(FileEntryData& entry) = 0;
    virtual bool Delete(FileEntryData& entry, bool recursive) = 0;
    // Delete(entry, true), answering true whatever it returned.
    virtual bool DeleteRecursively(FileEntryData& entry);
    [[nodiscard]] virtual bool ResolveRealPath(const char* path, FileEntryData& resolved);
    // lockMode kFileLockUnlock unlocks.
    virtual bool Lock(FileEntryData& entry, int32_t lockMode);
    [[nodiscard]] virtual bool SetReadOnly(FileEntryData& entry, bool readOnly);
    [[nodiscard]] virtual bool Copy(FileEntryData& source, FileEntryData& destination);
    [[nodiscard]] virtual bool Move(FileEntryData& source, FileEntryData& destination);
    virtual FileInfo128 GetFileInfo128(FileEntryData& entry);
    virtual bool IsAvailable(FileEntryData& entry, bool flag);
    // Appends the directory's records that pass the filter (EnumerateFlags). `word` is handed on
    // unchanged to recursive calls and read by no handler.
    [[nodiscard]] virtual bool Enumerate(FileEntryData& directory, dynamic_array<FileSystemEntry>& out, bool recursive, uint64_t* word, uint32_t filter) = 0;
    // Sets the modification time to now.
    virtual bool Touch(FileEntryData& entry);
    virtual bool Exists(FileEntryData& entry) = 0;
    virtual bool ReservedOperation(FileEntryData& entry);
    // The handler turns a relative path into an absolute one in FileSystem::ToAbsolute.
    virtual bool CanMakeAbsolute(const char* path) { return false; }

protected:
    // Records error 15 in the entry and answers false.
    static bool NotSupported(FileEntryData& entry);
};
