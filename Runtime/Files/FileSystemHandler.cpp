/*
 * Supplies the answers a handler gives for operations it does not override. Most go through
 * NotSupported, so the reason for a false is found in the entry's last error. DeleteRecursively
 * instead forwards to the handler's own Delete, and GetFileInfo128 returns a blank value without
 * touching the entry.
 */
#include "Runtime/Files/FileSystemHandler.h"
#include <cstring>
#include "Runtime/Files/FileEntryData.h"

bool FileSystemHandler::NotSupported(FileEntryData& entry)
{
    entry.SetLastError(kFileErrorNotSupported);
    return false;
}

bool FileSystemHandler::TestFileFlagBit2(FileEntryData& entry) { return NotSupported(entry); }
bool FileSystemHandler::IsSymbolicLink(FileEntryData& entry) { return NotSupported(entry); }
bool FileSystemHandler::IsReadOnly(FileEntryData& entry) { return NotSupported(entry); }

DateTimeTicks FileSystemHandler::GetLastModificationTime(FileEntryData& entry)
{
    // The result is dropped because this method returns a time: 0 stands for no time, and the
    // entry carries the error.
    NotSupported(entry);
    return 0;
}

bool FileSystemHandler::IsLocked(FileEntryData& entry) { return NotSupported(entry); }

bool FileSystemHandler::DeleteRecursively(FileEntryData& entry)
{
    Delete(entry, true);
    return true;
}

// The path is plain text without an entry, so the error goes into the output entry.
bool FileSystemHandler::ResolveRealPath(const char* path, FileEntryData& resolved) { return NotSupported(resolved); }
bool FileSystemHandler::Lock(FileEntryData& entry, int32_t lockMode) { return NotSupported(entry); }
bool FileSystemHandler::SetReadOnly(FileEntryData& entry, bool readOnly) { return NotSupported(entry); }
// With two entries at hand, the error is left in the source; the destination's last error stays as
// it was. Move does the same.
bool FileSystemHandler::Copy(FileEntryData& source, FileEntryData& destination) { return NotSupported(source); }
bool FileSystemHandler::Move(FileEntryData& source, FileEntryData& destination) { return NotSupported(source); }

FileInfo128 FileSystemHandler::GetFileInfo128(FileEntryData& entry)
{
    FileInfo128 info;
    // Zeroed bytes make IsZero() true, which callers read as no value.
    memset(&info, 0, sizeof(info));
    return info;
}

bool FileSystemHandler::IsAvailable(FileEntryData& entry, bool flag) { return NotSupported(entry); }
bool FileSystemHandler::Touch(FileEntryData& entry) { return NotSupported(entry); }
bool FileSystemHandler::ReservedOperation(FileEntryData& entry) { return NotSupported(entry); }
