#pragma once
// The two managed float arrays through which script audio callbacks see samples: one for script
// filters, one for the clips' script PCM readers. Each is allocated once per scripting domain and
// reused; before a call its visible length is set to the block's count and afterwards restored to
// its capacity, so nothing is allocated on the mixer thread. One manager per audio manager.
//
// Threads: Init, Release and the constructor run on the main thread. A caller of the Get functions
// holds the matching mutex (the filter array's before the PCM array's when both are needed).
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ScriptingGCHandle.h"
#include "Runtime/Threads/Mutex.h"

class ScriptBufferManager
{
public:
    static constexpr int32_t kPCMReadArrayCapacity = 4096;

    ScriptBufferManager() = default;
    ~ScriptBufferManager();
    ScriptBufferManager(const ScriptBufferManager&) = delete;
    ScriptBufferManager& operator=(const ScriptBufferManager&) = delete;

    // Makes both arrays in the current domain (the filter array holds one block of the widest
    // channel layout), releasing the ones of this domain first; the handles of a domain that
    // went away are forgotten, not released.
    void Init(uint32_t blockLength, int32_t outputChannels, int32_t maxInputChannels);
    // Lets go of both arrays (while their domain is still current).
    void Release();

    // The array with its visible length set to `count` (at most the capacity); null before Init.
    ScriptingArrayPtr GetDSPFilterArray(int32_t count);
    ScriptingArrayPtr GetPCMReadArray(int32_t count);
    // Gives the array back its full length after a call.
    void RestoreDSPFilterArray();
    void RestorePCMReadArray();

    int32_t GetDSPFilterArrayCapacity() const { return m_DSPFilterArrayCapacity; }
    Mutex& GetDSPFilterArrayMutex() { return m_DSPFilterArrayMutex; }
    Mutex& GetPCMReadArrayMutex() { return m_PCMReadArrayMutex; }

private:
    ScriptingGCHandle m_PCMReadArray;
    int32_t m_PCMReadArrayCapacity = 0;
    ScriptingGCHandle m_DSPFilterArray;
    int32_t m_DSPFilterArrayCapacity = 0;
    Mutex m_DSPFilterArrayMutex;
    Mutex m_PCMReadArrayMutex;
    // The domain the handles belong to.
    ScriptingDomainPtr m_Domain = nullptr;
};
