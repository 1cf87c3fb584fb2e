#include "Runtime/Files/File.h"
#include "Runtime/Files/FileOperations.h"

File::File() : m_Open(false)
{
}

File::~File()
{
    if (m_Open && m_Entry.GetFileOperations())
        m_Entry.GetFileOperations()->Close(m_Entry);
}

bool File::OpenAssigned(int32_t mode, int32_t flags)
{
    m_Open = true;
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations != nullptr && operations->Open(m_Entry, mode, flags);
}

bool File::Open(const char* path, int32_t mode, int32_t flags)
{
    // Reopening must not leak the file that is still open.
    Close();
    // Resolved in place: a copy would bind the entry to its handler a second time.
    m_Entry.SetPath(path);
    return OpenAssigned(mode, flags);
}

bool File::OpenEntry(const FileEntryData& entry, int32_t mode, int32_t flags)
{
    if (&entry != &m_Entry)
    {
        Close();
        m_Entry.Assign(entry);
    }
    return OpenAssigned(mode, flags);
}

bool File::Close()
{
    if (!m_Open)
        return true;
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations == nullptr || operations->Close(m_Entry);
}

bool File::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations && operations->Read(m_Entry, size, buffer, bytesRead);
}

bool File::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations && operations->ReadAt(m_Entry, position, size, buffer, bytesRead);
}

bool File::Write(uint64_t size, const void* data, uint64_t* bytesWritten)
{
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations && operations->Write(m_Entry, size, data, bytesWritten);
}

bool File::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations && operations->WriteAt(m_Entry, position, size, data, bytesWritten);
}

bool File::Seek(int64_t offset, int32_t origin)
{
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations && operations->Seek(m_Entry, offset, origin);
}

uint64_t File::GetPosition()
{
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations ? operations->GetPosition(m_Entry) : 0;
}

uint64_t File::GetSize()
{
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations ? operations->GetSize(m_Entry) : 0;
}

bool File::SetSize(uint64_t size)
{
    FileOperations* operations = m_Entry.GetFileOperations();
    return operations && operations->SetSize(m_Entry, size);
}

void File::TakeOverLockedEntry(FileEntryData& locked)
{
    Close();
    m_Entry.Assign(locked);
    m_Entry.SetNativeHandle(locked.GetNativeHandle());
    locked.SetNativeHandle(nullptr);
    m_Open = true;
}
