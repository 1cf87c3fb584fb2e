#pragma once
// The body source of a request. The transfer pulls the body from the transfer thread; the request
// rewinds the handler before every exchange. Counted: the script wrapper holds one reference and
// every request that uses the handler holds one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

class UploadHandler
{
public:
    // What Read answers when the handler has no payload; the transfer turns it into an abort.
    static constexpr uint32_t kReadError = 0xFFFFFFFFu;

    UploadHandler() : m_ContentType(kMemWebRequest) {}
    virtual ~UploadHandler();
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    virtual void OnDispose() {}
    virtual void OnBindScriptingObject(void*) {}
    virtual void Rewind() = 0;
    // Copies up to size * count bytes; the bytes copied, 0 at the end, or kReadError.
    virtual uint32_t Read(void* destination, size_t size, size_t count) = 0;
    virtual uint64_t GetRemaining() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetUploadedBytes() const = 0;
    virtual float GetProgress() const = 0;

    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const char* type) { m_ContentType = type; }
    ScriptingGCHandle& GetScriptingObject() { return m_ScriptingObject; }

private:
    std::atomic<int32_t> m_RefCount{1};
    ScriptingGCHandle m_ScriptingObject;
    core::string m_ContentType;
};

class UploadHandlerRaw final : public UploadHandler
{
public:
    // Copies the payload; null or empty leaves a handler without payload.
    UploadHandlerRaw(const void* data, size_t size);
    ~UploadHandlerRaw() override;

    void Rewind() override { m_Position.store(0, std::memory_order_relaxed); }
    uint32_t Read(void* destination, size_t size, size_t count) override;
    uint64_t GetRemaining() const override;
    const uint8_t* GetData() const override { return m_Data; }
    uint64_t GetUploadedBytes() const override { return m_Position.load(std::memory_order_relaxed); }
    float GetProgress() const override;
    uint64_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    // Advanced by the transfer thread, read by scripts for progress.
    std::atomic<uint64_t> m_Position{0};
};
