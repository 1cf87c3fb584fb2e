/*
 * Stores a response body in a growing memory block or in a file, and works out progress and time
 * left from the bytes counted on the way. ReceiveData is fed chunk by chunk, and a count below the
 * chunk's length ends the transfer. CompleteContent marks the body as done, after which progress
 * reads 1. Counters shared between threads are atomic, while the content type and moves of the
 * memory block are guarded by mutexes.
 */
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include "Modules/TovanWebRequest/HttpHeaders.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Runtime/Files/FileEntryData.h"

double GetWebRequestTimeNow()
{
    // The monotonic clock is unaffected by changes to the system time, which could otherwise make
    // an elapsed time negative.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

DownloadHandler::DownloadHandler() : m_ContentType(kMemWebRequest) {}

DownloadHandler::~DownloadHandler() { m_ScriptingObject.Release(); }

void DownloadHandler::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means the last reference has gone.
    // The acquire-release order makes the other holders' writes visible before the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, kMemWebRequest);
}

int32_t DownloadHandler::OnStart()
{
    m_StartTime = GetWebRequestTimeNow();
    return 0;
}

double DownloadHandler::GetEstimatedTimeLeft() const
{
    // The floor of 0.1 seconds avoids a division by zero right after the start. Example: 10 MB
    // received in 2 seconds of an announced 50 MB is 5 MB/s, so the 40 MB to come give 8 seconds.
    // With nothing received the answer is 0.
    const double elapsed = std::max(0.1, GetWebRequestTimeNow() - m_StartTime);
    // The full 64-bit count: a 32-bit one turns negative past 2 GB.
    const uint64_t received = GetReceivedBytes();
    const double rate = double(received) / elapsed;
    // The length the response announced is what the download will come to: the bytes held so far
    // (a buffering handler's data length) would leave nothing to come while it still runs.
    const uint64_t announced = m_AnnouncedLength.load(std::memory_order_acquire);
    const uint64_t length = announced != 0 ? announced : GetDataLength();
    const double left = length > received ? double(length - received) : 0.0;
    return rate > 0.0 ? left / rate : 0.0;
}

void DownloadHandler::UpdateContentType(const HttpHeaders& headers)
{
    // Without the header the earlier type stays.
    const core::string* type = headers.Find("Content-Type");
    if (type == nullptr)
        return;
    Mutex::AutoLock lock(m_ContentTypeMutex);
    if (*type != m_ContentType)
        m_ContentType = *type;
}

core::string DownloadHandler::GetContentType() const
{
    Mutex::AutoLock lock(m_ContentTypeMutex);
    return m_ContentType;
}

DownloadHandlerBuffer::~DownloadHandlerBuffer()
{
    if (m_Data != nullptr)
        TOVAN_FREE(kMemWebRequest, m_Data);
}

size_t DownloadHandlerBuffer::ReceiveData(const void* data, size_t length, bool)
{
    // With a capacity of 1000, 900 bytes held and a chunk of 200, 1100 are needed: growth to 2000
    // is tried first, to keep reallocations rare, then to exactly 1100.
    const size_t size = size_t(m_Size.load(std::memory_order_relaxed));
    const size_t needed = size + length;
    if (needed > m_Capacity && !Grow(std::max(m_Capacity * 2, needed)) && !Grow(needed))
    {
        // A body the memory cannot hold ends the transfer (and the request with "Out of memory")
        // instead of the process.
        m_OutOfMemory = true;
        return 0;
    }
    memcpy(m_Data + size, data, length);
    // Published only after the copy, so a reader that sees the new size also finds the bytes below
    // it written.
    m_Size.store(needed, std::memory_order_release);
    AddReceivedBytes(length);
    return length;
}

// Reallocation, so that a large body grows without a copy where the allocator can remap it.
bool DownloadHandlerBuffer::Grow(size_t capacity)
{
    // The block may move, so a reader inside LockData holds this up. The fields change only on
    // success, which lets ReceiveData try again with a smaller size.
    Mutex::AutoLock lock(m_DataMutex);
    void* grown = ReallocateMemory(m_Data, capacity, kDefaultMemoryAlignment, kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity = capacity;
    m_Expected.store(capacity, std::memory_order_release);
    return true;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    // An announced 100 MB reserves 64 MB and an announced 10 MB reserves 10 MB. A failure is
    // ignored here, because ReceiveData grows the buffer itself when bytes arrive.
    const uint64_t reserve = std::min(length, kMaxReserveForContentLength);
    if (reserve > m_Capacity)
        Grow(size_t(reserve));
}

bool DownloadHandlerBuffer::CompleteContent()
{
    SetDone();
    return true;
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    // This is the buffer's capacity, which matches the announced length when that was reserved: 30
    // MB held of 40 MB gives 0.75.
    const uint64_t capacity = GetExpectedLength();
    if (capacity == 0)
        return 0.0f;
    return std::min(1.0f, float(double(GetDataLength()) / double(capacity)));
}

DownloadHandlerVFS::~DownloadHandlerVFS() { CloseFile(); }

// A file still open from an earlier call is closed first. After a failure m_Held is false, so
// ReceiveData takes nothing and the transfer ends.
bool DownloadHandlerVFS::Open(const char* path)
{
    CloseFile();
    m_Path = path;
    m_Held = m_File.Open(path, kFileOpenWrite);
    if (!m_Held)
        m_File.Close();
    return m_Held;
}

void DownloadHandlerVFS::CloseFile()
{
    if (!m_Held)
        return;
    m_File.Close();
    m_Held = false;
}

size_t DownloadHandlerVFS::ReceiveData(const void* data, size_t length, bool)
{
    if (!m_Held)
        return 0;
    uint64_t written = 0;
    // A failed write counts as no bytes at all, which stops the transfer.
    if (!m_File.Write(length, data, &written))
        written = 0;
    AddReceivedBytes(written);
    return size_t(written);
}

bool DownloadHandlerVFS::CompleteContent()
{
    // The file is closed before the handler reports itself done, so whoever waits for that finds
    // the file closed.
    CloseFile();
    SetDone();
    return true;
}

void DownloadHandlerVFS::OnAbort()
{
    // The file is closed before it may be deleted. The path is empty if Open was never called, and
    // then there is nothing to remove.
    CloseFile();
    if (!m_RemoveFileOnAbort || m_Path.empty())
        return;
    FileEntryData entry;
    if (entry.SetPath(m_Path.c_str()))
        entry.Delete(false);
}

float DownloadHandlerVFS::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    // Stays 0 if no length was announced; progress then reads 0 until the body is done.
    const uint64_t expected = m_ExpectedLength.load(std::memory_order_acquire);
    if (expected == 0)
        return 0.0f;
    return std::min(1.0f, float(double(GetReceivedBytes()) / double(expected)));
}
