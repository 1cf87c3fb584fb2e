#pragma once
// The secondary device clients that parallel device jobs record into, kept for reuse: a job takes
// one, the render worker gives it back when it has executed the job's last command.
#include <cstddef>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

class GfxDeviceClient;

class ClientDevicePool
{
public:
    ClientDevicePool();

    // A secondary client of the main client with an empty stream; made when none is free.
    GfxDeviceClient* AcquireClientDevice(GfxDeviceClient& main);
    // A client not in use is reported and changes nothing.
    void ReleaseClientDevice(GfxDeviceClient* client);
    // Destroys every secondary client, their releases written into the main client's stream.
    void Destroy(GfxDeviceClient& main);

    size_t GetInUseCount();
    size_t GetFreeCount();

private:
    Mutex m_Mutex;
    dynamic_array<GfxDeviceClient*> m_InUse;
    dynamic_array<GfxDeviceClient*> m_Free;
};

ClientDevicePool& GetClientDevicePool();
