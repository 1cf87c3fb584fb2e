// Copying and moving files and directory trees between entries, across handlers, with a backup
// of the target and a roll-back when a move fails halfway.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/Internal/AsciiText.h"
#include "Runtime/Files/Internal/CopyFileContents.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint64_t kCopyBufferSize = 65536;

core::string CanonicalPath(const char* path)
{
    core::string normalized = NormalizePath(core::string(path, kMemTempAlloc), false);
    while (normalized.size() > 1 && normalized.back() == '/')
        normalized.pop_back();
    return normalized;
}

// True when the target names the source itself or lies inside it. A copy there would empty the
// source before reading it, or recurse into its own output.
bool TargetIsSourceOrInside(const FileEntryData& source, const FileEntryData& target)
{
    if (source.GetHandler() == nullptr || source.GetHandler() != target.GetHandler())
        return false;
    core::string from = CanonicalPath(source.GetPath());
    core::string to = CanonicalPath(target.GetPath());
    if (from.empty() || to.size() < from.size())
        return false;
    // The memory handler folds letter case, so its paths compare without it.
    bool foldCase = strcmp(source.GetHandler()->GetName(), "Memory") == 0;
    bool samePrefix = foldCase ? EqualBytesIgnoreCase(to.c_str(), from.c_str(), from.size())
                               : memcmp(to.c_str(), from.c_str(), from.size()) == 0;
    return samePrefix && (to.size() == from.size() || to[from.size()] == '/' || from.back() == '/');
}

bool RefuseCopyOntoItself(const FileEntryData& source, const FileEntryData& target)
{
    if (!TargetIsSourceOrInside(source, target))
        return false;
    ErrorStringFormat("Cannot copy or move '%s' to '%s': the target is the source itself or lies inside it", source.GetPath(), target.GetPath());
    return true;
}

const int32_t kRollBackFailureMode = kLogError | kLogFatal;

void ReportCleanupFailure(const FileEntryData& source, const FileEntryData& target)
{
    LogFormatted(kLogError, __FILE__, __LINE__, 0, "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", source.GetPath(), target.GetPath());
}

void ReportRollBackFailure(const FileEntryData& source, const FileEntryData& target, const char* backupPath)
{
    LogFormatted(kRollBackFailureMode, __FILE__, __LINE__, 0, "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'",
                 source.GetPath(), target.GetPath(), backupPath);
}

// Removes a partial copy and reports when even that fails. A copy that failed before it made
// anything leaves nothing to remove and nothing to report.
void RemoveCopy(FileEntryData& source, FileEntryData& target, bool recursive)
{
    if (!target.Delete(recursive) && target.Exists())
        ReportCleanupFailure(source, target);
}

bool AppendExtension(FileEntryData& out, const char* path, const char* extension)
{
    core::string named = AppendPathNameExtension(core::string(path, kMemTempAlloc), core::string(extension, kMemTempAlloc));
    return out.SetPath(named.c_str());
}
} // namespace

bool CopyFileContents(FileEntryData& source, FileEntryData& target)
{
    File from;
    if (!from.OpenEntry(source, kFileOpenRead))
        return false;
    File to;
    if (!to.OpenEntry(target, kFileOpenWrite))
        return false;
    uint64_t size = from.GetSize();
    if (size == 0)
        return true;
    uint64_t bufferSize = size < kCopyBufferSize ? size : kCopyBufferSize;
    void* buffer = TOVAN_MALLOC(kMemTempAlloc, bufferSize);
    uint64_t copied = 0;
    bool writeFailed = false;
    while (copied < size)
    {
        uint64_t read = 0;
        // A read that brings nothing (the source shrank) ends the copy instead of spinning.
        if (!from.Read(bufferSize, buffer, &read) || read == 0)
            break;
        uint64_t written = 0;
        if (!to.Write(read, buffer, &written))
        {
            writeFailed = true;
            break;
        }
        copied += written;
    }
    TOVAN_FREE(kMemTempAlloc, buffer);
    if (writeFailed)
        return false;
    bool closed = to.Close();
    return closed && copied == size;
}

bool FileEntryData::CopyTo(FileEntryData& target, uint32_t flags)
{
    if (m_Handler == nullptr || target.GetHandler() == nullptr)
        return false;
    if (RefuseCopyOntoItself(*this, target))
        return false;
    if (flags & kCopyReplace)
        target.GetHandler()->Delete(target, true);

    if (m_Handler->IsDirectory(*this))
    {
        // A directory that cannot be listed is not copied: answering true with an empty copy
        // would let a move delete the source next.
        dynamic_array<FileSystemEntry> children(kMemDynamicArray);
        if (!m_Handler->Enumerate(*this, children, false, nullptr, kEnumerateAll))
            return false;
        (void)target.GetHandler()->CreateAsDirectory(target); // it may exist already
        core::string childTarget(kMemTempAlloc);
        for (const FileSystemEntry& child : children)
        {
            // A linked directory may lead back into the tree being copied, so it is never
            // followed.
            if (child.isSymbolicLink && child.isDirectory)
            {
                WarningStringFormat("Copy skipped the directory link '%s': linked directories are not followed", child.path);
                continue;
            }
            FileEntryData from;
            if (!from.SetPath(child.path))
                return false;
            childTarget.assign(target.GetPath());
            childTarget.push_back('/');
            childTarget.append(FindFileNameInPath(child.path));
            FileEntryData to;
            if (!to.SetPath(childTarget.c_str()) || !from.CopyTo(to, flags))
                return false;
        }
        return true;
    }
    // Every file is copied, also when rolling back: the roll-back must restore contents, not
    // only the tree.
    if (SharesHandlerWith(target))
        return m_Handler->Copy(*this, target);
    return CopyFileContents(*this, target);
}

bool FileEntryData::MoveByCopy(FileEntryData& target, uint32_t flags)
{
    if (m_Handler == nullptr || target.GetHandler() == nullptr || RefuseCopyOntoItself(*this, target))
        return false;
    if (!CopyTo(target, flags))
    {
        RemoveCopy(*this, target, true);
        return false;
    }
    if (!m_Handler->IsDirectory(*this))
    {
        if (Delete(false))
            return true;
        RemoveCopy(*this, target, false);
        return false;
    }

    // A directory is first renamed aside, so a failed delete leaves it whole under that name.
    FileEntryData aside;
    AppendExtension(aside, m_Path, "tmp");
    bool renamed;
    if (!aside.SharesHandlerWith(*this) || aside.GetHandler() == nullptr)
    {
        m_LastError = kFileErrorOtherDevice;
        renamed = false;
    }
    else
        renamed = Move(aside);
    if (!renamed)
    {
        if (m_LastError != kFileErrorOtherDevice && m_LastError != kFileErrorNotSupported)
        {
            RemoveCopy(*this, target, true);
            return false;
        }
        aside.Assign(*this); // no rename here: delete the source where it is
    }
    if (aside.GetHandler() && aside.GetHandler()->Delete(aside, true))
        return true;
    m_LastError = aside.GetLastError();
    if (!target.CopyTo(*this, kCopyRollBack))
        ReportRollBackFailure(*this, target, target.GetPath());
    return false;
}

bool FileEntryData::MoveTo(FileEntryData& target, uint32_t flags)
{
    if (RefuseCopyOntoItself(*this, target))
        return false;
    if (m_Handler != nullptr && SharesHandlerWith(target))
    {
        if (m_Handler->Move(*this, target))
            return true;
    }
    else
        m_LastError = kFileErrorOtherDevice;
    if (m_LastError != kFileErrorOtherDevice && m_LastError != kFileErrorNotSupported)
        return false;

    FileEntryData backup;
    bool hasBackup = false;
    if ((flags & kCopyKeepBackup) && !(flags & kCopyReplace) && target.Exists())
    {
        if (!AppendExtension(backup, target.GetPath(), "bak"))
            return false;
        if (!backup.SharesHandlerWith(target))
        {
            target.SetLastError(kFileErrorOtherDevice);
            return false;
        }
        if (!target.Move(backup))
            return false;
        backup.SetFileFlags(0xB, 0x3);
        hasBackup = true;
    }

    if (MoveByCopy(target, flags))
    {
        if (hasBackup && !backup.Delete(true))
            LogFormatted(kLogError, __FILE__, __LINE__, 0, "Unable to delete backup after file move operation from '%s' to '%s'.", m_Path, target.GetPath());
        return true;
    }
    if (hasBackup)
    {
        if (backup.SharesHandlerWith(target) && backup.Move(target))
            return false;
        ReportRollBackFailure(*this, target, backup.GetPath());
    }
    return false;
}
