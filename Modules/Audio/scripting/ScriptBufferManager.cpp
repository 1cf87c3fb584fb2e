/*
 * Keeps two managed arrays alive through strong handles and lends them out with a changed length.
 * Init creates them under both locks; the Get and Restore functions all go through
 * ArrayWithLength, which overwrites the length stored in the array instead of allocating. The
 * capacity kept beside each handle records the real size, as the array's own length no longer
 * tells it.
 */
#include "Modules/Audio/scripting/ScriptBufferManager.h"

#include <algorithm>
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"

namespace
{
// Null while no scripting runtime is loaded.
ScriptingDomainPtr CurrentDomain()
{
    return g_ScriptingRuntime.mono_domain_get ? GetCurrentScriptingDomain() : nullptr;
}

// Null when the runtime has no float class; Init then sees a missing handle.
ScriptingArrayPtr CreateFloatArray(int32_t length)
{
    ScriptingClassPtr floatClass = reinterpret_cast<ScriptingClassPtr>(g_ScriptingRuntime.mono_get_single_class());
    return floatClass ? CreateScriptingArray(floatClass, sizeof(float), length) : nullptr;
}

// With a capacity of 4096, a count of 1024 gives 1024 and 5000 is cut to 4096. The length is
// written only if it differs.
ScriptingArrayPtr ArrayWithLength(ScriptingGCHandle& handle, int32_t capacity, int32_t count)
{
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(handle.GetTarget());
    if (array && GetScriptingArrayLengthUnchecked(array) != count)
        SetScriptingArrayLengthUnchecked(array, std::clamp(count, 0, capacity));
    return array;
}
} // namespace

ScriptBufferManager::~ScriptBufferManager()
{
    Release();
}

// Takes no lock itself, because Init calls it while holding both.
void ScriptBufferManager::Release()
{
    // Handles of a domain that was unloaded died with it: releasing their numbers now could free
    // handles of the new domain.
    if (m_Domain && m_Domain == CurrentDomain())
    {
        m_PCMReadArray.Release();
        m_DSPFilterArray.Release();
    }
    m_PCMReadArray = ScriptingGCHandle();
    m_DSPFilterArray = ScriptingGCHandle();
    m_PCMReadArrayCapacity = m_DSPFilterArrayCapacity = 0;
    m_Domain = nullptr;
}

void ScriptBufferManager::Init(uint32_t blockLength, int32_t outputChannels, int32_t maxInputChannels)
{
    m_DSPFilterArrayMutex.Lock();
    m_PCMReadArrayMutex.Lock();
    Release();
    m_Domain = CurrentDomain();
    if (m_Domain)
    {
        m_PCMReadArrayCapacity = kPCMReadArrayCapacity;
        m_PCMReadArray.AcquireStrong(CreateFloatArray(m_PCMReadArrayCapacity));
        // One block of 1024 frames with 2 outputs and 8 inputs needs 8192 floats.
        m_DSPFilterArrayCapacity = int32_t(blockLength) * std::max(outputChannels, maxInputChannels);
        m_DSPFilterArray.AcquireStrong(CreateFloatArray(m_DSPFilterArrayCapacity));
        // A capacity must not outlive a failed allocation.
        if (!m_DSPFilterArray.HasHandle())
            m_DSPFilterArrayCapacity = 0;
        if (!m_PCMReadArray.HasHandle())
            m_PCMReadArrayCapacity = 0;
    }
    m_PCMReadArrayMutex.Unlock();
    m_DSPFilterArrayMutex.Unlock();
}

ScriptingArrayPtr ScriptBufferManager::GetDSPFilterArray(int32_t count)
{
    return ArrayWithLength(m_DSPFilterArray, m_DSPFilterArrayCapacity, count);
}

ScriptingArrayPtr ScriptBufferManager::GetPCMReadArray(int32_t count)
{
    return ArrayWithLength(m_PCMReadArray, m_PCMReadArrayCapacity, count);
}

void ScriptBufferManager::RestoreDSPFilterArray()
{
    ArrayWithLength(m_DSPFilterArray, m_DSPFilterArrayCapacity, m_DSPFilterArrayCapacity);
}

void ScriptBufferManager::RestorePCMReadArray()
{
    ArrayWithLength(m_PCMReadArray, m_PCMReadArrayCapacity, m_PCMReadArrayCapacity);
}
