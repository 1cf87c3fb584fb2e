/*
 * Feeds a request's body to the transfer from a private copy of the payload. Read hands the copy
 * out piece by piece and advances one atomic position, from which the remaining bytes and the
 * progress are worked out. Setting that position back to 0 replays the body for another exchange.
 */
#include "Modules/TovanWebRequest/UploadHandler.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

UploadHandler::~UploadHandler() { m_ScriptingObject.Release(); }

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, kMemWebRequest);
}

UploadHandlerRaw::UploadHandlerRaw(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return;
    m_Data = static_cast<uint8_t*>(TOVAN_MALLOC(kMemWebRequest, size));
    memcpy(m_Data, data, size);
    m_Size = size;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    if (m_Data != nullptr)
        TOVAN_FREE(kMemWebRequest, m_Data);
}

uint32_t UploadHandlerRaw::Read(void* destination, size_t size, size_t count)
{
    if (m_Data == nullptr || m_Size == 0)
        return kReadError;
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    const uint64_t wanted = uint64_t(size) * uint64_t(count);
    // With 100 bytes held, position 90 and 4 * 8 wanted this gives 10; the next call gives 0, the
    // end of the body.
    const uint64_t n = std::min(wanted, position < m_Size ? m_Size - position : 0);
    memcpy(destination, m_Data + position, size_t(n));
    m_Position.store(position + n, std::memory_order_relaxed);
    return uint32_t(n);
}

uint64_t UploadHandlerRaw::GetRemaining() const
{
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    return position < m_Size ? m_Size - position : 0;
}

float UploadHandlerRaw::GetProgress() const
{
    if (m_Size == 0)
        return 1.0f;
    return float(double(m_Position.load(std::memory_order_relaxed)) / double(m_Size));
}
