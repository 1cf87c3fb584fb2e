/*
 * Recycles secondary clients between a free list and an in-use list, both guarded by one mutex.
 * Acquiring takes a free client and resets its stream, or makes a new one attached to the main
 * client; releasing moves it back. During an acquire the client is briefly in neither list, so
 * teardown must not overlap one.
 */
#include "Runtime/GfxDevice/Threaded/ClientDevicePool.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/StreamBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"

ClientDevicePool::ClientDevicePool() : m_InUse(kMemGfxThread), m_Free(kMemGfxThread) {}

GfxDeviceClient* ClientDevicePool::AcquireClientDevice(GfxDeviceClient& main)
{
    GfxDeviceClient* client = nullptr;
    m_Mutex.Lock();
    if (!m_Free.empty())
    {
        // Once popped, the client belongs to this caller alone, so the reset below needs no lock.
        client = m_Free.back();
        m_Free.pop_back();
    }
    m_Mutex.Unlock();
    // Creation happens outside the lock: two callers that both find the list empty each make their
    // own client.
    if (client == nullptr)
    {
        client = TOVAN_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(kGfxCreateSecondaryClient | kGfxCreateThreaded, 0);
        client->AttachToMainClient(main);
    }
    else
    {
        // The last job's reader and writer are done with it: the worker released it after its
        // last command and the job finished before its batch returned.
        client->ResetSecondaryStream();
    }
    m_Mutex.Lock();
    m_InUse.push_back(client);
    m_Mutex.Unlock();
    return client;
}

void ClientDevicePool::ReleaseClientDevice(GfxDeviceClient* client)
{
    m_Mutex.Lock();
    bool found = false;
    for (size_t i = 0; i < m_InUse.size() && !found; ++i)
    {
        if (m_InUse[i] == client)
        {
            m_Free.push_back(client);
            // The erase shifts later entries down, which is harmless because setting found ends
            // the loop.
            m_InUse.erase(m_InUse.begin() + i);
            found = true;
        }
    }
    m_Mutex.Unlock();
    if (!found)
        ErrorString("Didn't find device in ReleaseClientDevice()");
}

void ClientDevicePool::Destroy(GfxDeviceClient& main)
{
    m_Mutex.Lock();
    for (dynamic_array<GfxDeviceClient*>* list : {&m_Free, &m_InUse})
    {
        for (GfxDeviceClient* client : *list)
        {
            // Must precede the delete, so that what the client writes while being destroyed goes
            // to the main client's live stream. In-use clients are deleted as well, so no job may
            // still be recording or replaying.
            client->RedirectCurrentStream(main.GetLiveStream());
            TOVAN_DELETE(client, kMemGfxDevice);
        }
        list->clear_dealloc();
    }
    m_Mutex.Unlock();
    // Trimmed last, once the clients are gone.
    GetStreamBlockPool().Trim();
}

size_t ClientDevicePool::GetInUseCount()
{
    m_Mutex.Lock();
    const size_t count = m_InUse.size();
    m_Mutex.Unlock();
    return count;
}

size_t ClientDevicePool::GetFreeCount()
{
    m_Mutex.Lock();
    const size_t count = m_Free.size();
    m_Mutex.Unlock();
    return count;
}

ClientDevicePool& GetClientDevicePool()
{
    static ClientDevicePool s_Pool;
    return s_Pool;
}
