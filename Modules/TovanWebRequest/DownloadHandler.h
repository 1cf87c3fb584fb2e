#pragma once
// The sink of a request's response body, and its general-purpose kinds: the in-memory buffer and
// the file (through the engine's file system). The transfer pushes bytes from its own thread; the
// request's steps start, finish and complete the handler; scripts read results on the main
// thread. Counted like the upload handler.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/File.h"
#include "Runtime/Objects/ScriptingGCHandle.h"
#include "Runtime/Threads/Mutex.h"

class HttpHeaders;

class DownloadHandler
{
public:
    // What ReceiveData answers, when the caller allowed it, to hold the transfer until the
    // handler has room (the same value as libcurl's pause answer). The bytes are offered again.
    static constexpr size_t kReceivePause = 0x10000001;

    DownloadHandler();
    virtual ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    virtual void OnDispose() {}
    virtual void OnBindScriptingObject(void*) {}
    // The bytes taken; fewer than length stops the transfer. canPause: the caller may hold the
    // transfer, so a handler without room answers kReceivePause instead of waiting.
    virtual size_t ReceiveData(const void* data, size_t length, bool canPause) = 0;
    // Once per exchange, for a positive announced length.
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void OnTransferFinished() {}
    virtual bool CompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() const { return false; }
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetExpectedLength() const = 0;
    virtual uint64_t GetDataLength() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t OnStart();
    virtual void OnAbort() {}
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual int32_t GetErrorCode() const { return 0; }
    virtual bool HasPendingData() const { return false; }
    // For a held transfer: true once the handler can take bytes again (or never will).
    virtual bool IsReadyToResume() const { return true; }
    // Held by a reader of GetData while the download still arrives: the data stays where it is
    // until the reader lets go (a growing buffer moves only outside the hold).
    virtual void LockData() {}
    virtual void UnlockData() {}
    double GetEstimatedTimeLeft() const;
    // The transports' way to pass the response's announced body length on: kept for the time
    // left, then given to ReceiveContentLength.
    void AnnounceContentLength(uint64_t length)
    {
        m_AnnouncedLength.store(length, std::memory_order_release);
        ReceiveContentLength(length);
    }

    // Called by the transfer before each body chunk with the exchange's headers.
    void UpdateContentType(const HttpHeaders& headers);
    core::string GetContentType() const;
    void SetReceivingData() { m_ReceivingData.store(true, std::memory_order_release); }
    bool IsReceivingData() const { return m_ReceivingData.load(std::memory_order_acquire); }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_acquire); }
    ScriptingGCHandle& GetScriptingObject() { return m_ScriptingObject; }

protected:
    void AddReceivedBytes(uint64_t n) { m_ReceivedBytes.fetch_add(n, std::memory_order_acq_rel); }
    void SetDone() { m_Done.store(true, std::memory_order_release); }

private:
    ScriptingGCHandle m_ScriptingObject;
    std::atomic<bool> m_ReceivingData{false};
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<uint64_t> m_ReceivedBytes{0};
    std::atomic<uint64_t> m_AnnouncedLength{0};
    double m_StartTime = 0.0;
    // Written by the transfer thread, read by scripts.
    mutable Mutex m_ContentTypeMutex;
    core::string m_ContentType;
};

// Seconds on the monotonic clock; the handlers' start times and estimates use it.
double GetWebRequestTimeNow();

// The in-memory body; the texture, audio clip and movie handlers receive through it too.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    // An announced length is reserved up to this much; the rest grows with the data, so a peer
    // cannot make the player reserve what it never sends.
    static constexpr uint64_t kMaxReserveForContentLength = 64ull << 20;

    DownloadHandlerBuffer() = default;
    ~DownloadHandlerBuffer() override;

    size_t ReceiveData(const void* data, size_t length, bool canPause) override;
    void ReceiveContentLength(uint64_t length) override;
    bool CompleteContent() override;
    const uint8_t* GetData() const override { return m_Data; }
    uint64_t GetExpectedLength() const override { return m_Expected.load(std::memory_order_acquire); }
    uint64_t GetDataLength() const override { return m_Size.load(std::memory_order_acquire); }
    float GetProgress() const override;
    int32_t GetErrorCode() const override { return m_OutOfMemory ? 13 : 0; }
    size_t GetCapacity() const { return m_Capacity; }
    void LockData() override { m_DataMutex.Lock(); }
    void UnlockData() override { m_DataMutex.Unlock(); }

private:
    bool Grow(size_t capacity);
    // Taken around every move of the buffer, and by readers of a download still arriving.
    Mutex m_DataMutex;
    // Written by the transfer thread only; readers take the size from m_Size.
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    // The size and capacity as readers on other threads may see them.
    std::atomic<uint64_t> m_Size{0};
    std::atomic<uint64_t> m_Expected{0};
    bool m_OutOfMemory = false;
};

class DownloadHandlerVFS final : public DownloadHandler
{
public:
    DownloadHandlerVFS() = default;
    ~DownloadHandlerVFS() override;
    // Creates (or empties) the file at path; false when it cannot be written.
    bool Open(const char* path);

    size_t ReceiveData(const void* data, size_t length, bool canPause) override;
    void ReceiveContentLength(uint64_t length) override { m_ExpectedLength.store(length, std::memory_order_release); }
    bool CompleteContent() override;
    void OnAbort() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetExpectedLength() const override { return GetReceivedBytes(); }
    uint64_t GetDataLength() const override { return GetReceivedBytes(); }
    float GetProgress() const override;

    bool GetRemoveFileOnAbort() const { return m_RemoveFileOnAbort; }
    void SetRemoveFileOnAbort(bool remove) { m_RemoveFileOnAbort = remove; }

private:
    void CloseFile();
    File m_File;
    core::string m_Path;
    bool m_Held = false;
    std::atomic<uint64_t> m_ExpectedLength{0};
    bool m_RemoveFileOnAbort = false;
};
