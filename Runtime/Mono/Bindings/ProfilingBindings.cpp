// The profiling classes for scripts. This player records no samples: the sampling calls do
// nothing and answer zero or null, so that scripts written for development builds run unchanged.
// Only the memory totals are real.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

namespace
{
// Gives scripts the profiler, sampler and recorder entry points, most of them bound to a few
// shared stubs chosen by return type. The memory calls instead ask the memory manager at the
// moment of the call, and no state is kept here. Three tables feed three separate registration
// functions, one each for the profiler, the samplers and the recorder.
void ProfilerCallDoesNothing() {}
bool ReturnsFalse() { return false; }
int64_t ReturnsZero() { return 0; }
// Serves calls that return strings, arrays or objects alike, since a null reference fits any
// managed reference type.
ScriptingObjectPtr ReturnsNull() { return nullptr; }

// Refusing means logging an error, not raising, so the script runs on. The matching getters keep
// answering false or null.
void Profiler_RefuseSetting() { ErrorString("Profiler is not supported in this build"); }
bool Profiler_get_supported() { return true; }

int64_t Profiler_GetTotalAllocatedMemoryLong() { return int64_t(GetMemoryManager().GetTotalAllocatedMemory()); }
int64_t Profiler_GetTotalReservedMemoryLong() { return int64_t(GetMemoryManager().GetTotalReservedMemory()); }
// Both totals are read once; another thread allocating between the reads must not make the
// difference wrap to an absurd size.
int64_t Profiler_GetTotalUnusedReservedMemoryLong()
{
    MemoryManager& memory = GetMemoryManager();
    size_t reserved = memory.GetTotalReservedMemory();
    size_t allocated = memory.GetTotalAllocatedMemory();
    // The comparison comes before the unsigned subtraction: reserved 100 and allocated 104 give 0,
    // where 100 - 104 in size_t would be close to the largest value of the type.
    return reserved > allocated ? int64_t(reserved - allocated) : 0;
}
uint32_t Profiler_GetTempAllocatorSize() { return uint32_t(GetMemoryManager().GetTempAllocatorSize()); }
// The manager's own verdict on the requested size is returned to the script.
bool Profiler_SetTempAllocatorRequestedSize(uint32_t size) { return GetMemoryManager().SetTempAllocatorRequestedSize(size); }

// The cast hides the stub's signature from the compiler, so a stub has to be picked by the managed
// method's return type.
#define PROFILER_CALL(name, function) { "TovanEngine.Profiling.Profiler::" name, reinterpret_cast<const void*>(function) }
// Setters bound to Profiler_RefuseSetting log an error, while those bound to
// ProfilerCallDoesNothing are ignored silently; sampling calls belong to the silent kind so that
// they do not flood the log.
const InternalCallEntry kProfilerCalls[] = {
    PROFILER_CALL("get_supported", Profiler_get_supported),
    PROFILER_CALL("get_enabled", ReturnsFalse),
    PROFILER_CALL("set_enabled", Profiler_RefuseSetting),
    PROFILER_CALL("get_enableBinaryLog", ReturnsFalse),
    PROFILER_CALL("set_enableBinaryLog", Profiler_RefuseSetting),
    PROFILER_CALL("get_logFile", ReturnsNull),
    PROFILER_CALL("set_logFile", Profiler_RefuseSetting),
    PROFILER_CALL("BeginSample", ProfilerCallDoesNothing),
    PROFILER_CALL("BeginSampleOnly", ProfilerCallDoesNothing),
    PROFILER_CALL("EndSample", ProfilerCallDoesNothing),
    PROFILER_CALL("AddFramesFromFile", ProfilerCallDoesNothing),
    PROFILER_CALL("get_maxNumberOfSamplesPerFrame", ReturnsZero),
    PROFILER_CALL("set_maxNumberOfSamplesPerFrame", ProfilerCallDoesNothing),
    PROFILER_CALL("get_usedHeapSize", ReturnsZero),
    PROFILER_CALL("get_usedHeapSizeLong", ReturnsZero),
    PROFILER_CALL("GetRuntimeMemorySizeLong", ReturnsZero),
    PROFILER_CALL("GetMonoHeapSizeLong", ReturnsZero),
    PROFILER_CALL("GetMonoUsedSizeLong", ReturnsZero),
    PROFILER_CALL("GetTotalAllocatedMemoryLong", Profiler_GetTotalAllocatedMemoryLong),
    PROFILER_CALL("GetTotalReservedMemoryLong", Profiler_GetTotalReservedMemoryLong),
    PROFILER_CALL("GetTotalUnusedReservedMemoryLong", Profiler_GetTotalUnusedReservedMemoryLong),
    PROFILER_CALL("GetTempAllocatorSize", Profiler_GetTempAllocatorSize),
    PROFILER_CALL("SetTempAllocatorRequestedSize", Profiler_SetTempAllocatorRequestedSize),
    { nullptr, nullptr },
};
#undef PROFILER_CALL

// Takes the class name as an argument because the next two tables cover several classes; it stays
// defined until the recorder table is complete.
#define SAMPLER_CALL(className, name, function) { "TovanEngine.Profiling." className "::" name, reinterpret_cast<const void*>(function) }
// CreateInternal and the lookups hand out null, so no native sampler exists behind Begin and End,
// and these need no receiver.
const InternalCallEntry kSamplerCalls[] = {
    SAMPLER_CALL("Sampler", "get_name", ReturnsNull),
    SAMPLER_CALL("Sampler", "GetRecorderInternal", ReturnsNull),
    SAMPLER_CALL("Sampler", "GetSamplerInternal", ReturnsNull),
    SAMPLER_CALL("Sampler", "GetSamplerNamesInternal", ReturnsNull),
    SAMPLER_CALL("CustomSampler", "CreateInternal", ReturnsNull),
    SAMPLER_CALL("CustomSampler", "Begin", ProfilerCallDoesNothing),
    SAMPLER_CALL("CustomSampler", "BeginWithObject", ProfilerCallDoesNothing),
    SAMPLER_CALL("CustomSampler", "End", ProfilerCallDoesNothing),
    { nullptr, nullptr },
};

// DisposeNative has nothing to free, since GetRecorderInternal hands out no native recorder.
const InternalCallEntry kRecorderCalls[] = {
    SAMPLER_CALL("Recorder", "DisposeNative", ProfilerCallDoesNothing),
    SAMPLER_CALL("Recorder", "get_enabled", ReturnsFalse),
    SAMPLER_CALL("Recorder", "set_enabled", ProfilerCallDoesNothing),
    SAMPLER_CALL("Recorder", "get_elapsedNanoseconds", ReturnsZero),
    SAMPLER_CALL("Recorder", "get_sampleBlockCount", ReturnsZero),
    { nullptr, nullptr },
};
#undef SAMPLER_CALL
}

void RegisterProfilerBindings()
{
    RegisterInternalCallBlock(kProfilerCalls);
}

void RegisterSamplerBindings()
{
    RegisterInternalCallBlock(kSamplerCalls);
}

void RegisterRecorderBindings()
{
    RegisterInternalCallBlock(kRecorderCalls);
}
