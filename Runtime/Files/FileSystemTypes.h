#pragma once
// Codes, modes and flags shared by every file-system handler, entry and file.
#include <cstddef>
#include <cstdint>

// The longest path an entry or a listing record holds. Longer paths are refused, never cut.
const size_t kMaxPathLength = 1039;
const size_t kPathBufferSize = kMaxPathLength + 1;

// Last error left in an entry by a failed operation.
enum FileError : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    // The move cannot be one rename: another device or another handler.
    kFileErrorOtherDevice = 10,
    kFileErrorFailure = 14,
    kFileErrorNotSupported = 15,
};

// Modes 1 to 3 create a missing file.
enum FileOpenMode : int32_t
{
    kFileOpenRead = 0,
    kFileOpenWrite = 1,       // empties the file first
    kFileOpenReadWrite = 2,   // keeps the contents
    kFileOpenAppend = 3,      // writes at the end
};

// Seek origins. From the end, the new position is the size plus the offset (so offsets are
// zero or negative), the same for every handler and accessor.
enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

// Process-level lock modes of FileSystemHandler::Lock.
const int32_t kFileLockUnlock = 8;

enum CopyFlags : uint32_t
{
    kCopyNone = 0,
    kCopyReplace = 1,     // the target is deleted (recursively) before copying
    kCopyKeepBackup = 2,  // an existing target is kept as "<target>.bak" until the move succeeded
    kCopyRollBack = 4,    // the copy restores a failed move
};

// Filter bits of a listing; 0 lets every record through.
enum EnumerateFlags : uint32_t
{
    kEnumerateAll = 0,
    kEnumerateSkipHiddenFiles = 0x02,
    kEnumerateSkipHiddenDirectories = 0x04,
    kEnumerateSkipFiles = 0x08,
    kEnumerateSkipDirectories = 0x10,
    // Names starting with '.', ending with '~', or "cvs" in any letter case.
    kEnumerateSkipVersionControlAndBackups = 0x20,
    // Files (not directories) ending with ".tmp" in any letter case.
    kEnumerateSkipTemporaryFiles = 0x40,
};

// Modification times are DateTime ticks: 100-nanosecond units since the year 1; 0 is no time.
typedef uint64_t DateTimeTicks;

// An opaque 16-byte value some handlers can report for a file; zero when they have none.
struct FileInfo128
{
    uint8_t bytes[16];
    bool IsZero() const
    {
        for (uint8_t b : bytes)
            if (b != 0)
                return false;
        return true;
    }
};
