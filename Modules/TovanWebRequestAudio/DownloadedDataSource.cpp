/*
 * Answers an audio reader's questions about a download by passing each one on to the download
 * handler it holds. The handler is referenced from construction to destruction, so it outlives
 * every read made through this object. Both size calls narrow the handler's 64-bit lengths through
 * one clamp, as the stream interface has 32-bit sizes.
 */
#include "Modules/TovanWebRequestAudio/DownloadedDataSource.h"
#include <algorithm>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Saturates where a plain cast would wrap: 4294967301 gives 4294967295, not 5.
uint32_t Clamp32(uint64_t value) { return uint32_t(std::min<uint64_t>(value, UINT32_MAX)); }
}

DownloadedDataSource::DownloadedDataSource(DownloadHandler* handler) : m_Handler(handler) { m_Handler->AddRef(); }

DownloadedDataSource::~DownloadedDataSource() { m_Handler->Release(); }

void DownloadedDataSource::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, kMemAudio);
}

bool DownloadedDataSource::IsFinished() const { return m_Handler->IsDone(); }

uint32_t DownloadedDataSource::GetTotalSize() const
{
    // Until the request is done the length received is only a part, so the expected length stands
    // in for the total.
    return Clamp32(m_Handler->IsDone() ? m_Handler->GetDataLength() : m_Handler->GetExpectedLength());
}

const uint8_t* DownloadedDataSource::GetData() const { return m_Handler->GetData(); }

uint32_t DownloadedDataSource::GetDownloadedBytes() const { return Clamp32(m_Handler->GetDataLength()); }

float DownloadedDataSource::GetProgress() const { return m_Handler->GetProgress(); }

double DownloadedDataSource::GetEstimatedTimeLeft() const { return m_Handler->GetEstimatedTimeLeft(); }
