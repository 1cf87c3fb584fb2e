#pragma once
// The adapter through which an audio clip (or a movie texture) reads a download: it holds a
// reference to the download handler and answers from the handler's buffer. Clips are made only
// over a handler whose request completed with a success code, so the buffer no longer changes
// while the audio side reads it; a movie texture plays from a download still arriving and holds
// the data in place (Lock) while it reads, taking the data pointer and length anew each step.
#include <atomic>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Runtime/Core/Modules/AudioDownloadStream.h"


class DownloadedDataSource final : public AudioDownloadStream
{
public:
    // Takes a reference to the handler; starts with one reference of its own.
    explicit DownloadedDataSource(DownloadHandler* handler);

    void AddRef() override { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() override;
    bool IsFinished() const override;
    // The handler's data stays in place between the two.
    void Lock() override { m_Handler->LockData(); }
    void Unlock() override { m_Handler->UnlockData(); }
    uint32_t GetTotalSize() const override;
    const uint8_t* GetData() const override;
    uint32_t GetDownloadedBytes() const override;
    float GetProgress() const override;
    double GetEstimatedTimeLeft() const override;

    // Only through Release.
    ~DownloadedDataSource() override;

private:

    std::atomic<int32_t> m_RefCount{1};
    DownloadHandler* m_Handler;
};
