#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Modules/TovanWebRequest/CurlSetup.h"
#include "Modules/TovanWebRequest/CurlWebTransport.h"
#include "Modules/TovanWebRequest/DownloadHandlerScript.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

WebRequestModule& GetWebRequestModule()
{
    static WebRequestModule s_Module;
    return s_Module;
}

void WebRequestModule::Initialize()
{
    if (m_Initialized)
        return;
    AcquireCurl();
    m_Initialized = true;
}

void WebRequestModule::Shutdown()
{
    if (!m_Initialized)
        return;
    // Requests are destroyed on job threads meanwhile: each one aborted is held while it is.
    dynamic_array<TovanWebRequest*> transferring(kMemWebRequest);
    {
        Mutex::AutoLock lock(m_Mutex);
        for (TovanWebRequest* request : m_Requests)
            if (request->GetState() == kWebRequestInProgress && request->TryAddRef())
                transferring.push_back(request);
    }
    for (TovanWebRequest* request : transferring)
    {
        request->Abort();
        request->Release();
    }
    // An aborted transfer still ends on the transfer thread, which hands its end to the job
    // system; the engine stops that system soon after this, so the ends are awaited here.
    WaitForWebRequestTransfersIdle();
    ReleaseCurl();
    m_Initialized = false;
}

void WebRequestModule::AcquireCurl()
{
    m_CurlUsers.fetch_add(1);
    InitializeCurlOnce();
}

void WebRequestModule::ReleaseCurl()
{
    if (m_CurlUsers.fetch_sub(1) == 1)
        CleanupCurl();
}

TovanWebRequest* WebRequestModule::CreateWebRequest()
{
    if (!m_Initialized)
    {
        ErrorString("Cannot create web request without initializing the system");
        return nullptr;
    }
    return TOVAN_NEW(TovanWebRequest, kMemWebRequest)();
}

void WebRequestModule::RegisterRequest(TovanWebRequest* request)
{
    AcquireCurl();
    Mutex::AutoLock lock(m_Mutex);
    m_Requests.push_back(request);
}

void WebRequestModule::UnregisterRequest(TovanWebRequest* request)
{
    ReleaseCurl();
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        if (m_Requests[i] != request)
            continue;
        m_Requests[i] = m_Requests.back();
        m_Requests.pop_back();
        return;
    }
}

size_t WebRequestModule::GetRequestCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Requests.size();
}

void WebRequestModule::AddScriptHandler(DownloadHandlerScript* handler)
{
    handler->AddRef();
    m_ScriptHandlers.push_back(handler);
}

void WebRequestModule::RemoveScriptHandler(DownloadHandlerScript* handler)
{
    for (size_t i = 0; i < m_ScriptHandlers.size(); ++i)
    {
        if (m_ScriptHandlers[i] != handler)
            continue;
        m_ScriptHandlers[i] = m_ScriptHandlers.back();
        m_ScriptHandlers.pop_back();
        handler->Release();
        return;
    }
}

void WebRequestModule::Update()
{
    size_t i = 0;
    while (i < m_ScriptHandlers.size())
    {
        DownloadHandlerScript* handler = m_ScriptHandlers[i];
        // Script code run by the pump may dispose the handler, which leaves the list there.
        handler->AddRef();
        const bool finished = handler->Pump();
        if (i < m_ScriptHandlers.size() && m_ScriptHandlers[i] == handler)
        {
            if (finished)
            {
                // The last handler takes this place and is pumped next.
                m_ScriptHandlers[i] = m_ScriptHandlers.back();
                m_ScriptHandlers.pop_back();
                handler->Release();
            }
            else
                ++i;
        }
        handler->Release();
    }
}
