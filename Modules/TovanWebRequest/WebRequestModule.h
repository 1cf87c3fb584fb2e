#pragma once
// The web request module: the registry of live requests, the count of libcurl's users (libcurl is
// cleaned up only when the module is shut down and the last request and transfer are gone), the
// per-frame pump of script download handlers, and the factory through which scripts and the
// engine's own clients create requests.
//
// Threads: requests register and unregister from any thread under m_Mutex; the script handler
// list, Initialize, Shutdown and Update are main-thread only.
#include <atomic>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

class DownloadHandlerScript;
class TovanWebRequest;

class WebRequestModule
{
public:
    WebRequestModule() : m_ScriptHandlers(kMemWebRequest), m_Requests(kMemWebRequest) {}

    void Initialize();
    // Aborts every request still transferring, then gives up the module's use of libcurl.
    void Shutdown();
    bool IsInitialized() const { return m_Initialized; }

    void AcquireCurl();
    void ReleaseCurl();
    int32_t GetCurlUsers() const { return m_CurlUsers.load(); }

    // A new request with one reference for the caller; null (and an error) before Initialize
    // or after Shutdown.
    TovanWebRequest* CreateWebRequest();
    void RegisterRequest(TovanWebRequest* request);
    void UnregisterRequest(TovanWebRequest* request);
    size_t GetRequestCount();

    // The pump list holds a reference on each handler.
    void AddScriptHandler(DownloadHandlerScript* handler);
    void RemoveScriptHandler(DownloadHandlerScript* handler);
    size_t GetScriptHandlerCount() const { return m_ScriptHandlers.size(); }
    // Once per frame: pumps every script handler and drops the finished ones.
    void Update();

private:
    dynamic_array<DownloadHandlerScript*> m_ScriptHandlers;
    bool m_Initialized = false;
    dynamic_array<TovanWebRequest*> m_Requests;
    Mutex m_Mutex;
    std::atomic<int32_t> m_CurlUsers{0};
};

WebRequestModule& GetWebRequestModule();
