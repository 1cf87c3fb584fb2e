#pragma once
// The download handler whose bytes reach script code: the transfer thread writes into a 64 KB
// single-producer single-consumer ring, and the module's per-frame pump on the main thread hands
// what arrived to the script in chunks (at most the preallocated array's length each).
//
// A full ring never blocks the transfer thread, which drives every transfer of the process: when
// the caller may hold its transfer, the handler answers kReceivePause and the transfer thread
// resumes the transfer once the pump has made room (IsReadyToResume). The paused bytes are offered
// again from their first byte, so the handler remembers how many of them it already took.
//
// The script side is the four overridable calls below; the scripting bindings implement them over
// the managed object, tests over plain memory. All of them run on the main thread.
#include <atomic>
#include "Modules/TovanWebRequest/DownloadHandler.h"

class DownloadHandlerScript : public DownloadHandler
{
public:
    static constexpr uint32_t kRingCapacity = 65536;

    DownloadHandlerScript();
    ~DownloadHandlerScript() override;

    // Transfer thread.
    size_t ReceiveData(const void* data, size_t length, bool canPause) override;
    void ReceiveContentLength(uint64_t length) override;
    bool IsReadyToResume() const override;

    // Main thread.
    bool NeedsMainThreadCompletion() const override { return true; }
    bool CompleteContent() override;
    void OnDispose() override;
    void OnAbort() override { MarkDisposed(); }
    bool HasPendingData() const override;
    float GetProgress() const override { return ScriptGetProgress(); }
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetExpectedLength() const override { return 0; }
    uint64_t GetDataLength() const override { return 0; }

    // The per-frame pump: hands the announced length and the buffered bytes to the script.
    // True when the handler is finished and leaves the pump list.
    bool Pump();
    bool IsDisposed() const { return m_Disposed.load(std::memory_order_acquire) != 0; }
    uint32_t GetBufferedBytes() const;

protected:
    void MarkDisposed() { m_Disposed.store(1, std::memory_order_release); }
    // The script side. False from a call means it threw (or ReceiveData answered false): the
    // handler is disposed and the transfer stops with a write error.
    virtual bool ScriptReceiveContentLength(uint32_t) { return true; }
    // Where the next chunk of up to `wanted` bytes goes, with its room in `capacity`; null when
    // the script side cannot take one.
    virtual uint8_t* ScriptChunkBuffer(uint32_t wanted, uint32_t& capacity) = 0;
    virtual bool ScriptReceiveData(uint32_t length) = 0;
    // False when the script's completion threw.
    virtual bool ScriptCompleteContent() { return true; }
    virtual float ScriptGetProgress() const { return 0.0f; }

private:
    uint8_t* m_Ring = nullptr;
    std::atomic<uint32_t> m_ReadPosition{0};
    std::atomic<uint32_t> m_WritePosition{0};
    // Bytes of the chunk the transfer holds that the ring already took (transfer thread only).
    size_t m_TakenOfPausedChunk = 0;
    std::atomic<int32_t> m_PendingContentLength{0};
    std::atomic<int32_t> m_Completed{0};
    std::atomic<int32_t> m_Disposed{0};
};
