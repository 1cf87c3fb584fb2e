/*
 * Opens one file through the engine's handlers and keeps a position of its own, advanced by the
 * bytes that were really transferred. Both ways of opening meet in OpenAssigned, which pairs a
 * resolved entry with a File object; transfers and sizes then go to the File, while Lock goes to
 * the entry. Closing, reopening and a failed open all end in Release, which leaves both pointers
 * null, so a closed handle answers 0 or false.
 */
#include "Runtime/Files/FileHandle.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Jobs/Thread.h"

namespace
{
const int kRetryAttempts = 5;
const double kRetryPauseSeconds = 0.2;
} // namespace

FileHandle::FileHandle() : m_Entry(nullptr), m_File(nullptr), m_Position(0), m_Path(kMemString)
{
}

FileHandle::~FileHandle()
{
    Close();
}

bool FileHandle::Release(bool reportFailure)
{
    bool closed = true;
    if (m_File != nullptr)
    {
        closed = m_File->Close();
        if (!closed && reportFailure)
            ErrorStringFormat("Closing file %s", m_Entry ? m_Entry->GetPath() : "");
    }
    // A lock taken through the handle keeps its own stream in the handle's entry.
    if (m_Entry != nullptr && m_Entry->GetNativeHandle() != nullptr && m_Entry->GetFileOperations() != nullptr)
        m_Entry->GetFileOperations()->Close(*m_Entry);
    // The entry is deleted only here because the error message and the close of the lock's stream
    // above still read it.
    TOVAN_DELETE(m_Entry, kMemResource);
    TOVAN_DELETE(m_File, kMemResource);
    m_Entry = nullptr;
    m_File = nullptr;
    return closed;
}

bool FileHandle::Open(const core::string& path, int32_t mode, int32_t flags)
{
    FileEntryData entry;
    entry.SetPath(path.c_str());
    return OpenAssigned(entry, mode, flags);
}

bool FileHandle::OpenEntry(const FileEntryData& entry, int32_t mode, int32_t flags)
{
    return OpenAssigned(entry, mode, flags);
}

bool FileHandle::OpenAssigned(const FileEntryData& entry, int32_t mode, int32_t flags)
{
    // The entry may belong to this handle: copy it before releasing what the handle holds.
    FileEntryData target(entry);
    // A failed close of the previous file is not reported here and does not stop the new open.
    Release(false);
    m_Position = 0;
    m_Entry = TOVAN_NEW(FileEntryData, kMemResource)();
    m_Entry->Assign(target);
    m_File = TOVAN_NEW(File, kMemResource)();
    // With the retry flag, five attempts have four pauses between them, so a file that stays
    // unavailable holds the caller for about 0.8 seconds. Without it there is one attempt and no
    // pause.
    int attempts = (flags & kFileHandleRetryOpen) ? kRetryAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        if (m_File->OpenEntry(*m_Entry, mode, 0))
            return true;
        if (attempt < attempts)
            Thread::Sleep(kRetryPauseSeconds);
    }
    // IsOpen tests only the two pointers, so both objects must go after a failed open.
    Release(false);
    return false;
}

uint64_t FileHandle::Read(void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t bytesRead = 0;
    // A failed read reports the bytes it got; the count is this call's answer.
    (void)m_File->Read(size, buffer, &bytesRead);
    // This count runs beside the File's own position, which is the one Read uses; it is never
    // passed down.
    m_Position += bytesRead;
    return bytesRead;
}

uint64_t FileHandle::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t bytesRead = 0;
    (void)m_File->ReadAt(position, size, buffer, &bytesRead);
    // The position follows the bytes received, not those asked for: 50 bytes requested at 100 with
    // 20 received leaves 120.
    m_Position = position + bytesRead;
    return bytesRead;
}

bool FileHandle::Write(const void* data, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    bool ok = m_File->Write(size, data, &written);
    m_Position += written;
    // A short write answers false, yet the position has already moved past the part that was
    // written.
    return ok && written == size;
}

bool FileHandle::WriteAt(uint64_t position, const void* data, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    bool ok = m_File->WriteAt(position, size, data, &written);
    m_Position = position + written;
    return ok && written == size;
}

uint64_t FileHandle::GetSize()
{
    return IsOpen() ? m_File->GetSize() : 0;
}

bool FileHandle::SetSize(uint64_t size)
{
    return IsOpen() && m_File->SetSize(size);
}

bool FileHandle::Lock(int32_t lockMode)
{
    return m_Entry != nullptr && m_Entry->Lock(lockMode, nullptr);
}

bool FileHandle::Close()
{
    return Release(true);
}
