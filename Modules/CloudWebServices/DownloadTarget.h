#pragma once
// Where a cloud request's response body goes. The plain target keeps nothing and only records
// the outcome; the file target writes the body into "<path>.tmp" as it arrives and moves it over
// the destination only when its owner commits it (a 2xx answer), so a failed, refused or
// oversized transfer never touches the previous file.
// Threads: the transfer calls the receiving operations on its own thread; the owner reads the
// outcome (done, failed) after the transfer has finished.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/File.h"

class DownloadTarget;

class DownloadTargetListener
{
public:
    virtual void OnDownloadFinished(DownloadTarget* target) = 0;
    virtual ~DownloadTargetListener() = default;
};

class DownloadTarget
{
public:
    explicit DownloadTarget(DownloadTargetListener* listener = nullptr) : m_Listener(listener) {}
    virtual ~DownloadTarget() = default;

    // The bytes taken; fewer than count stops the transfer.
    virtual size_t OnReceiveData(const void* data, size_t count) { return count; }
    virtual void OnReceiveContentLength(uint64_t length) {}
    virtual void OnComplete() { Finish(false); }
    virtual void OnFailed() { Finish(true); }
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    virtual void Reset();

    void SetListener(DownloadTargetListener* listener) { m_Listener = listener; }

protected:
    void Finish(bool failed);

private:
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    DownloadTargetListener* m_Listener;
};

class FileDownloadTarget : public DownloadTarget
{
public:
    explicit FileDownloadTarget(DownloadTargetListener* listener = nullptr);
    ~FileDownloadTarget() override;

    // Creates the destination's folders and, when missing, an empty destination file; false when
    // either cannot be made (a directory in the way). A second call closes and forgets the
    // previous transfer's file.
    virtual bool SetPath(const core::string& path);
    // 0 means no limit; a transfer that would write more fails.
    void SetMaximumBytes(uint64_t bytes) { m_MaximumBytes = bytes; }

    size_t OnReceiveData(const void* data, size_t count) override;
    void OnReceiveContentLength(uint64_t length) override { m_ContentLength.store(length, std::memory_order_release); }
    void OnComplete() override;
    void OnFailed() override;

    // Moves the received body over the destination; true when it is there (also when no byte
    // arrived, which leaves the destination as it was).
    bool Commit();
    // Drops the received body; the destination stays as it was.
    void Discard();

    const core::string& GetPath() const { return m_Path; }
    uint64_t GetContentLength() const { return m_ContentLength.load(std::memory_order_acquire); }
    uint64_t GetBytesWritten() const { return m_BytesWritten.load(std::memory_order_acquire); }
    bool WasOpened() const { return m_Opened; }
    bool HasOpenFailed() const { return m_OpenFailed; }

private:
    bool Open();
    void CloseFile();
    core::string TemporaryPath() const { return m_Path + ".tmp"; }

    bool m_PathReady = false;
    bool m_Opened = false;
    bool m_OpenFailed = false;
    core::string m_Path;
    File m_File;
    std::atomic<uint64_t> m_ContentLength{0};
    std::atomic<uint64_t> m_BytesWritten{0};
    uint64_t m_MaximumBytes = 0;
};
