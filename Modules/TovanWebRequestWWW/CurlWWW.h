#pragma once
// WWW over libcurl's easy interface on its own "WWWCurl" thread. The thread runs the whole
// transfer and every libcurl callback; the data mutex guards the body buffer, its size and
// capacity and the response header text; the flags and progress figures the main thread polls
// are atomics.
#include <atomic>
#include "Modules/TovanWebRequestWWW/WWW.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/Thread.h"

struct curl_slist;

class CurlWWW final : public WWW
{
public:
    // A body announced by "Content-Length" is reserved up to this much at once; the rest grows
    // with the data, so a peer cannot make the player reserve what it never sends.
    static constexpr uint64_t kMaxReserveForContentLength = 64ull << 20;
    static constexpr long kMaxRedirects = 32;

    CurlWWW(const WWWCacheEntry& cacheEntry, uint32_t expectedCRC, bool useCache);

    // Starts the thread, or refuses a POST with a null or empty body (result -1, no thread).
    void StartDownload(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override { return m_Data; }
    uint64_t GetSize() override;
    uint64_t GetPartialSize() const override { return m_Size.load(std::memory_order_acquire); }
    double GetSecondsLeft() const override;
    void LockPartialData() override { m_DataMutex.Lock(); }
    void UnlockPartialData() override { m_DataMutex.Unlock(); }
    void Cancel() override;
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    float GetUploadProgress() const override { return m_UploadProgress.load(std::memory_order_acquire); }
    core::string GetError() override;
    const char* GetUrl() const override { return m_Url.c_str(); }
    core::string GetResponseHeaders() override;
    bool WaitUntilDone() override;
    Kind GetKind() const override { return kKindCurl; }
    void SetPriority(int32_t priority) override;
    bool IsDownloadFinished() const override { return m_Finished.load(std::memory_order_acquire); }

    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    uint64_t GetCapacity() const { return m_Capacity; }
    // How often the body buffer was (re)allocated.
    uint32_t GetReservationCount() const { return m_Reservations; }

    // Only through Release.
    ~CurlWWW() override;

private:
    static void* DownloadThreadEntry(void* self);
    static size_t HeaderCallback(char* line, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);

    int32_t RunTransfer();
    void CheckStatusLine(const core::string& line);
    bool Reserve(uint64_t capacity);
    size_t AppendData(const void* data, size_t length);
    void FeedWebStream(bool lastCall);
    void RefuseStart(const char* error);

    uint64_t m_Capacity = 0;
    uint32_t m_Reservations = 0;
    curl_slist* m_HeaderList = nullptr;
    Mutex m_DataMutex;
    std::atomic<uint64_t> m_Size{0};
    uint8_t* m_Data = nullptr;
    std::atomic<bool> m_Cancelled{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_OutOfMemory{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<uint64_t> m_ExpectedTotal{0};
    std::atomic<double> m_SecondsLeft{0.0};
    double m_StartTime = 0.0;
    dynamic_array<uint8_t> m_PostData;
    int32_t m_PostLength = -1;
    int32_t m_PostBytesSent = 0;
    WWWHeaders m_Headers;
    Thread m_Thread;
    bool m_ThreadStarted = false;
    core::string m_Url;
    std::atomic<int32_t> m_Result{0};
    // The status line of the latest response (its code and reason after the first space).
    core::string m_StatusLine;
    char m_CurlError[256] = {};
};
