/*
 * Runs one HTTP exchange at a time. Get and Post go through Begin, where CreateTransfer drops the
 * previous transfer and builds a new engine request, and Send then copies the buffered headers
 * into it and starts it. The two handler classes stand between the transfer's thread and memory
 * that the caller owns, the body and the download target, and each guards its pointer with a mutex
 * that Detach takes too. Release cuts both links before the caller may free that memory.
 */
#include "Modules/CloudWebServices/CloudWebRequest.h"
#include <algorithm>
#include <cstring>
#include "Modules/CloudWebServices/DownloadTarget.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Memory/MemoryMacros.h"

void CloudWebRequestBase::SetRequestHeader(const core::string& name, const core::string& value)
{
    // The value is also kept for CreateTransfer, which gives it to the upload handler, so it must
    // be set before Get or Post to count for that transfer.
    if (strcmp(name.c_str(), "Content-Type") == 0)
        OnContentType(value);
    RequestHeaders().Set(name.c_str(), value.c_str(), true);
}

void CloudUploadHandler::Detach()
{
    Mutex::AutoLock lock(m_DataMutex);
    m_Data = nullptr;
    // The position stays, so GetUploadedBytes keeps its count, while a size of 0 makes
    // GetRemaining answer 0 and GetProgress 1.
    m_Size = 0;
}

uint64_t CloudUploadHandler::GetRemaining() const
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Position >= m_Size ? 0 : m_Size - m_Position;
}

const uint8_t* CloudUploadHandler::GetData() const
{
    Mutex::AutoLock lock(m_DataMutex);
    return reinterpret_cast<const uint8_t*>(m_Data);
}

uint64_t CloudUploadHandler::GetUploadedBytes() const
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Position;
}

float CloudUploadHandler::GetProgress() const
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Size == 0 ? 1.0f : float(m_Position) / float(m_Size);
}

uint32_t CloudUploadHandler::Read(void* destination, size_t size, size_t count)
{
    Mutex::AutoLock lock(m_DataMutex);
    // The error keeps a detached body apart from the 0 below, which means that every byte was
    // delivered.
    if (m_Data == nullptr || m_Size == 0)
        return kReadError;
    if (m_Position >= m_Size)
        return 0;
    // Copies the smaller of what is left and what the buffer holds. A body of 5000 bytes read
    // through a 2048-byte buffer gives 2048, 2048, 904 and then 0. The product is formed in 64
    // bits so that it cannot wrap where size_t has 32.
    const uint64_t n = std::min<uint64_t>(m_Size - m_Position, uint64_t(size) * count);
    memcpy(destination, m_Data + m_Position, size_t(n));
    m_Position += n;
    return uint32_t(n);
}

void CloudDownloadHandler::Detach()
{
    Mutex::AutoLock lock(m_TargetMutex);
    m_Detached = true;
}

size_t CloudDownloadHandler::ReceiveData(const void* data, size_t length, bool)
{
    // The mutex stays held while the target works, so a target must not wait for a thread that is
    // itself in Detach.
    Mutex::AutoLock lock(m_TargetMutex);
    if (m_Detached)
        return 0;
    // Counted before the target sees the chunk, so the total includes a chunk it refuses.
    AddReceivedBytes(length);
    return m_Target->OnReceiveData(data, length);
}

void CloudDownloadHandler::ReceiveContentLength(uint64_t length)
{
    Mutex::AutoLock lock(m_TargetMutex);
    if (m_Detached)
        return;
    m_ContentLength.store(length, std::memory_order_release);
    m_Target->OnReceiveContentLength(length);
}

bool CloudDownloadHandler::CompleteContent()
{
    Mutex::AutoLock lock(m_TargetMutex);
    if (m_Detached)
        return true;
    // Set before the target is told, so code called from OnComplete already finds GetProgress at
    // 1.
    m_Complete.store(true, std::memory_order_release);
    SetDone();
    m_Target->OnComplete();
    return true;
}

void CloudDownloadHandler::OnAbort()
{
    Mutex::AutoLock lock(m_TargetMutex);
    if (m_Detached)
        return;
    SetDone();
    m_Target->OnFailed();
}

float CloudDownloadHandler::GetProgress() const
{
    if (m_Complete.load(std::memory_order_acquire))
        return 1.0f;
    // Reads atomics instead of taking the mutex, so it does not wait for a target that is busy
    // with a chunk. 300 of 1200 bytes give 0.25; an unknown length gives 0.5 until completion.
    const uint64_t length = m_ContentLength.load(std::memory_order_acquire);
    return length == 0 ? 0.5f : float(GetReceivedBytes()) / float(length);
}

CloudWebRequest::~CloudWebRequest() { Release(); }

void CloudWebRequest::Release()
{
    // Detached first: a completion still on its way may ask this request for its code.
    if (m_DownloadHandler != nullptr)
    {
        m_DownloadHandler->Detach();
        m_DownloadHandler->Release();
        m_DownloadHandler = nullptr;
    }
    // The body is the owner's and may go once this returns; the transfer may still be reading it.
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Detach();
    if (m_Request != nullptr)
    {
        // Each pointer is cleared once dropped, so a second call, such as the destructor's after
        // Abort, does nothing.
        m_Request->Release();
        m_Request = nullptr;
    }
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Release();
        m_UploadHandler = nullptr;
    }
}

bool CloudWebRequest::CreateTransfer()
{
    // Release leaves URL, headers, body pointer and target as they were, so another Post sends
    // them again and the body must still exist. The cached code and headers belong to the previous
    // response and would otherwise be returned for the new one.
    Release();
    m_ResponseCode = 0;
    m_ResponseHeaders.Clear();
    // Only http and https leave the player; anything else (a stored "file://" address) is not sent.
    if (!IsHttpURL(m_Url.c_str()))
        return false;
    m_Request = GetWebRequestModule().CreateWebRequest();
    if (m_Request == nullptr)
        return false;
    if (!m_Request->IsModifiable())
        return true;
    m_Request->SetUrl(m_Url.c_str());
    if (m_UploadData != nullptr && m_UploadSize != 0)
    {
        m_UploadHandler = TOVAN_NEW(CloudUploadHandler, kMemWebRequest)(m_UploadData, m_UploadSize);
        m_UploadHandler->SetContentType(m_ContentType.c_str());
        m_Request->SetUploadHandler(m_UploadHandler);
    }
    if (m_DownloadTarget != nullptr)
    {
        m_DownloadHandler = TOVAN_NEW(CloudDownloadHandler, kMemWebRequest)(m_DownloadTarget);
        m_Request->SetDownloadHandler(m_DownloadHandler);
    }
    return true;
}

bool CloudWebRequest::Begin(int32_t method)
{
    // CreateTransfer answers true for success, Begin and Send answer true for failure.
    if (!CreateTransfer())
        return true;
    if (m_Request->IsModifiable())
    {
        m_Request->SetCustomMethod("");
        m_Request->SetMethod(method);
    }
    return Send();
}

bool CloudWebRequest::Send()
{
    if (m_Request == nullptr)
        return true;
    // The engine request takes headers only while it is modifiable, so they go in just before the
    // start.
    for (size_t i = 0; i < m_RequestHeaders.Count() && m_Request->IsModifiable(); ++i)
        (void)m_Request->SetRequestHeader(m_RequestHeaders.At(i).name.c_str(), m_RequestHeaders.At(i).value.c_str());
    return m_Request->Begin() != 0;
}

// Without a request this is false, so after a refused URL a caller must go by the result of Get or
// Post instead of waiting here.
bool CloudWebRequest::IsDone() const { return m_Request != nullptr && m_Request->IsDone(); }

void CloudWebRequest::Abort()
{
    if (m_Request == nullptr)
        return;
    // Aborted while the handlers are still attached, so an OnAbort that arrives in time reaches
    // the target as OnFailed. Once Release has detached them, the target hears nothing more.
    if (m_Request->GetState() == kWebRequestInProgress)
        m_Request->Abort();
    Release();
}

int32_t CloudWebRequest::GetResponseCode()
{
    // 0 stands for no code yet and is asked for again; the first other code is kept, so a 200 read
    // once is still returned after Release.
    if (m_Request == nullptr || m_ResponseCode != 0)
        return m_ResponseCode;
    m_ResponseCode = int32_t(m_Request->GetResponseCode());
    return m_ResponseCode;
}

HttpHeaders& CloudWebRequest::ResponseHeaders()
{
    // Copied on the first call after the transfer is done, because the engine request's own list
    // is out of reach after Release.
    if (IsDone() && m_ResponseHeaders.Count() == 0)
    {
        const HttpHeaders* received = m_Request->GetResponseHeaders();
        for (size_t i = 0; received != nullptr && i < received->Count(); ++i)
            m_ResponseHeaders.Set(received->At(i).name.c_str(), received->At(i).value.c_str(), false);
    }
    return m_ResponseHeaders;
}
