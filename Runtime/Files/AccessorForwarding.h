/*
 * Gives a handler of type Base its operations on open entries, so that the handler itself has to
 * deal only with the rest. Each override takes the accessor from the entry and passes arguments
 * and result through unchanged. The layer keeps no state of its own.
 */
#pragma once
// Per-file operations of entries whose open file is a FileAccessor kept as the native handle:
// each forwards to the accessor and answers false (or 0) when the entry has none.
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileEntryData.h"

// The cast is unchecked: the native handle must be null or really point to a FileAccessor.
inline FileAccessor* GetEntryAccessor(FileEntryData& entry)
{
    return static_cast<FileAccessor*>(entry.GetNativeHandle());
}

template<class Base>
class AccessorForwarding : public Base
{
public:
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        FileAccessor* a = GetEntryAccessor(entry);
        // Without an accessor the call is skipped and bytesRead is not written, so the caller must
        // look at the result first.
        return a && a->ReadAt(position, size, buffer, bytesRead);
    }
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        FileAccessor* a = GetEntryAccessor(entry);
        return a && a->Read(size, buffer, bytesRead);
    }
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override
    {
        FileAccessor* a = GetEntryAccessor(entry);
        return a && a->WriteAt(position, size, data, bytesWritten);
    }
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override
    {
        FileAccessor* a = GetEntryAccessor(entry);
        return a && a->Write(size, data, bytesWritten);
    }
    bool Seek(FileEntryData& entry, int64_t offset, int32_t origin) override
    {
        FileAccessor* a = GetEntryAccessor(entry);
        return a && a->Seek(offset, origin);
    }
    uint64_t GetPosition(FileEntryData& entry) override
    {
        FileAccessor* a = GetEntryAccessor(entry);
        // A result of 0 also means the start of the file, so it does not prove that the accessor
        // is absent.
        return a ? a->GetPosition() : 0;
    }
    bool SetSize(FileEntryData& entry, uint64_t size) override
    {
        FileAccessor* a = GetEntryAccessor(entry);
        return a && a->SetSize(size);
    }
};
