/*
 * Carries file operations into managed helper calls, passing the script's stream object and, for
 * reads, a managed byte array. A caller creates the buffer first, then reads into it, then takes
 * its address for the bytes just read. Seek, Read and Length attach the thread for the call and
 * turn a managed exception into false. Release drops both handles, after which the object has no
 * stream to work on.
 */
#include "Runtime/Mono/ScriptingManagedStream.h"
#include "Runtime/Files/ManagedStream.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"

namespace
{
const uint32_t kNoHandle = 0;

// Attaches the calling thread for the duration of one call into the runtime.
struct ScopedScriptingAttach
{
    ScopedScriptingAttach() { AttachCurrentThreadToScripting(GetRootScriptingDomain()); }
    // Runs after the return value has been computed, on early returns too.
    ~ScopedScriptingAttach() { DetachCurrentThreadFromScripting(); }
};

class ScriptingManagedStream : public ManagedStream
{
public:
    // The handle keeps the stream from being collected but, with 0 as the second argument, does
    // not pin it, so Target has to be asked for the address at each use. A null stream gets no
    // handle, and HasMethod then answers false.
    explicit ScriptingManagedStream(ScriptingObjectPtr stream)
        : m_Stream(stream != nullptr ? g_ScriptingRuntime.mono_gchandle_new(stream, 0) : kNoHandle)
        , m_Buffer(kNoHandle)
    {
    }
    ~ScriptingManagedStream() override { Release(); }

    bool HasMethod(ManagedStreamMethod method) override
    {
        if (m_Stream == kNoHandle)
            return false;
        ScopedScriptingAttach attach;
        // Looks for the helper method in the class cache, not on the stream itself, so the
        // stream's own class plays no part in the answer.
        return GetCoreScriptingClasses().Method(MethodEntry(method)) != nullptr;
    }

    bool Seek(int64_t offset, ManagedSeekOrigin origin, int64_t& newPosition) override
    {
        ScopedScriptingAttach attach;
        int32_t originValue = origin;
        ScriptingExceptionPtr exception = nullptr;
        CoreManagedStreamSeek::Invoke(offset, &originValue, Target(m_Stream), &newPosition, &exception);
        return exception == nullptr;
    }

    bool CreateReadBuffer(uint32_t size) override
    {
        ScopedScriptingAttach attach;
        ScriptingArrayPtr array = CreateScriptingArray(g_ScriptingRuntime.mono_get_byte_class(), 1, int32_t(size));
        // The old buffer's handle is freed only after the new array exists, so a failed allocation
        // leaves the old buffer in place.
        if (array == nullptr)
            return false;
        if (m_Buffer != kNoHandle)
            g_ScriptingRuntime.mono_gchandle_free(m_Buffer);
        m_Buffer = g_ScriptingRuntime.mono_gchandle_new(reinterpret_cast<ScriptingObjectPtr>(array), 0);
        return m_Buffer != kNoHandle;
    }

    bool HasReadBuffer() override { return m_Buffer != kNoHandle; }

    // Bytes land at the start of the buffer, so each read overwrites the one before. True means
    // only that nothing was thrown; the amount is in bytesRead.
    bool Read(int32_t count, int32_t& bytesRead) override
    {
        ScopedScriptingAttach attach;
        ScriptingExceptionPtr exception = nullptr;
        CoreManagedStreamRead::Invoke(reinterpret_cast<ScriptingArrayPtr>(Target(m_Buffer)), 0, count, Target(m_Stream), &bytesRead,
            &exception);
        return exception == nullptr;
    }

    const uint8_t* GetReadBufferData() override
    {
        if (m_Buffer == kNoHandle)
            return nullptr;
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(Target(m_Buffer));
        return static_cast<const uint8_t*>(GetScriptingArrayElementPtr(array, 0, 1));
    }

    bool Length(int64_t& length) override
    {
        ScopedScriptingAttach attach;
        ScriptingExceptionPtr exception = nullptr;
        CoreManagedStreamLength::Invoke(Target(m_Stream), &length, &exception);
        return exception == nullptr;
    }

    void Release() override
    {
        if (m_Stream != kNoHandle)
            g_ScriptingRuntime.mono_gchandle_free(m_Stream);
        if (m_Buffer != kNoHandle)
            g_ScriptingRuntime.mono_gchandle_free(m_Buffer);
        // Zeroed so that a second Release, such as the destructor's after an explicit one, frees
        // no handle twice.
        m_Stream = kNoHandle;
        m_Buffer = kNoHandle;
    }

private:
    static CoreScriptingClassIndex MethodEntry(ManagedStreamMethod method)
    {
        switch (method)
        {
            case kManagedStreamRead: return kCoreManagedStreamRead;
            case kManagedStreamSeek: return kCoreManagedStreamSeek;
            default: return kCoreManagedStreamLength;
        }
    }
    static ScriptingObjectPtr Target(uint32_t handle)
    {
        return handle != kNoHandle ? g_ScriptingRuntime.mono_gchandle_get_target(handle) : nullptr;
    }

    uint32_t m_Stream;
    uint32_t m_Buffer;
};
}

ManagedStream* CreateScriptingManagedStream(MemLabelIdentifier label, ScriptingObjectPtr stream)
{
    return TOVAN_NEW(ScriptingManagedStream, label)(stream);
}
