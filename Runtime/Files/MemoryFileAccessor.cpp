/*
 * Gives in-memory file data a position and an open mode, and wraps an accessor into an entry that
 * can be opened as a file. The accessor holds one reference on its data until it is closed, after
 * which reads, writes and seeks fail. Opening a wrapped entry stores the accessor as its native
 * handle; closing it clears the handle and frees the adapter, along with the accessor if that is
 * owned.
 */
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Files/AccessorForwarding.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Memory/MemoryMacros.h"

MemoryFileAccessor::MemoryFileAccessor(MemLabelIdentifier label, MemoryFileData* data, int32_t mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // Either way the accessor has one reference for Close to give back: it adds one to data passed
    // in, while new data already starts with its own.
    if (m_Data)
        m_Data->Retain();
    else
        m_Data = TOVAN_NEW(MemoryFileDataBlocks, label)(label, MemoryFileDataBlocks::kDefaultBlockSize);
}

MemoryFileAccessor::~MemoryFileAccessor()
{
    Close();
}

bool MemoryFileAccessor::Close()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (m_Data == nullptr || m_Mode == kFileOpenWrite || m_Mode == kFileOpenAppend)
        return false;
    if (bytesRead)
        *bytesRead = 0;
    // The position stays put in this case. If another thread shrinks the data after this test,
    // Read checks the length again under its lock and returns 0.
    if (position >= m_Data->GetSize())
        return true;
    uint64_t count = m_Data->Read(position, size, buffer);
    m_Position = position + count;
    if (bytesRead)
        *bytesRead = count;
    return true;
}

bool MemoryFileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    uint64_t count = m_Data->Write(position, size, data);
    m_Position = position + count;
    if (bytesWritten)
        *bytesWritten = count;
    return true;
}

bool MemoryFileAccessor::Seek(int64_t offset, int32_t origin)
{
    if (m_Data == nullptr)
        return false;
    uint64_t size = m_Data->GetSize();
    uint64_t base = origin == kFileSeekCurrent ? m_Position : origin == kFileSeekEnd ? size : 0;
    // An unknown origin rewinds to 0, since its base is 0 and its offset is dropped.
    if (origin != kFileSeekBegin && origin != kFileSeekCurrent && origin != kFileSeekEnd)
        offset = 0;
    // Any result before the start wraps to a huge unsigned value and fails with the rest.
    uint64_t position = base + uint64_t(offset);
    // Adding 1 before negating keeps INT64_MIN from overflowing. From position 3, an offset of -5
    // has magnitude 5, more than the base, so the seek fails; -3 lands on 0.
    if ((offset < 0 && uint64_t(-(offset + 1)) + 1 > base) || position > size)
        return false;
    m_Position = position;
    return true;
}

bool MemoryFileAccessor::SetSize(uint64_t size)
{
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    m_Data->SetSize(size);
    return true;
}

uint64_t MemoryFileAccessor::GetSize()
{
    return m_Data ? m_Data->GetSize() : 0;
}

namespace
{
// The file operations of an entry made for a standalone accessor.
class AccessorFileOperations : public AccessorForwarding<FileOperations>
{
public:
    AccessorFileOperations(MemLabelIdentifier label, FileAccessor* accessor, bool ownsAccessor)
        : m_Label(label), m_Accessor(accessor), m_OwnsAccessor(ownsAccessor) {}

    bool Open(FileEntryData& entry, int32_t mode, int32_t flags) override
    {
        // Mode and flags play no part: the accessor was set up by its creator.
        entry.SetNativeHandle(m_Accessor);
        return true;
    }
    bool Close(FileEntryData& entry) override
    {
        entry.SetNativeHandle(nullptr);
        // The adapter goes with its accessor: the entry's file operations must not be used after.
        entry.SetHandler(entry.GetHandler(), nullptr);
        bool closed = true;
        if (m_OwnsAccessor && m_Accessor)
        {
            closed = m_Accessor->Close();
            TOVAN_DELETE(m_Accessor, m_Label);
        }
        // The label is copied out because m_Label dies with the object; no member may be touched
        // after the delete.
        MemLabelIdentifier label = m_Label;
        TOVAN_DELETE(this, label);
        return closed;
    }
    uint64_t GetSize(FileEntryData& entry) override
    {
        // Before Open the entry has no native handle from here, so the adapter's own accessor can
        // answer instead.
        FileAccessor* a = GetEntryAccessor(entry);
        if (a == nullptr)
            a = m_Accessor;
        return a ? a->GetSize() : 0;
    }

private:
    MemLabelIdentifier m_Label;
    FileAccessor* m_Accessor;
    bool m_OwnsAccessor;
};
} // namespace

void MakeEntryForAccessor(FileEntryData& out, MemLabelIdentifier label, FileAccessor* accessor, bool ownsAccessor)
{
    FileEntryData temporary;
    temporary.SetHandler(nullptr, TOVAN_NEW(AccessorFileOperations, label)(label, accessor, ownsAccessor));
    out.Assign(temporary);
}

void CreateMemoryFileAccessorWithData(FileEntryData& out, MemLabelIdentifier label, int32_t mode, void* bytes, uint64_t length, bool takeOwnership)
{
    MemoryFileData* data = TOVAN_NEW(MemoryFileDataContiguous, label)(label, bytes, length, takeOwnership);
    MemoryFileAccessor* accessor = TOVAN_NEW(MemoryFileAccessor, label)(label, data, mode);
    data->Release(); // the accessor holds the only reference now
    MakeEntryForAccessor(out, label, accessor);
}
