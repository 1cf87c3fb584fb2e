// Raw native memory for the scripts' native containers, and property-name ids. The memory calls
// trust the script with pointers (it is the containers' own code that calls them) but never with
// a negative size: that would become a huge unsigned one.
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"

namespace
{
// The script allocators: 2 temporary, 3 temporary for jobs, 4 persistent.
bool AllocatorLabel(int32_t allocator, MemLabelIdentifier& label)
{
    switch (allocator)
    {
        case 2: label = kMemTempAlloc; return true;
        case 3: label = kMemTempJobAlloc; return true;
        case 4: label = kMemNativeArray; return true;
        default: return false;
    }
}

// A small block kept for the process under the native-array label, so that label is in use
// from the first script allocation on.
void KeepFirstUseBlock()
{
    static void* s_FirstUseBlock = nullptr;
    if (s_FirstUseBlock == nullptr)
        s_FirstUseBlock = TOVAN_MALLOC(kMemNativeArray, 4);
}

void* UnsafeUtility_Malloc(int64_t size, int32_t alignment, int32_t allocator)
{
    MemLabelIdentifier label;
    if (size < 0 || !AllocatorLabel(allocator, label))
        return nullptr;
    KeepFirstUseBlock();
    return AllocateMemory(size_t(size), size_t(alignment), label, kAllocateOptionNone, __FILE__, __LINE__);
}

void UnsafeUtility_Free(void* memory, int32_t allocator)
{
    MemLabelIdentifier label;
    if (AllocatorLabel(allocator, label))
        FreeMemory(memory, label);
}

void UnsafeUtility_MemCpy(void* destination, const void* source, int64_t size)
{
    if (size > 0)
        std::memcpy(destination, source, size_t(size));
}

// The managed object header (class pointer and sync word) is not part of the value.
int32_t UnsafeUtility_SizeOfStruct(ScriptingSystemTypeObjectPtr type)
{
    ScriptingClassPtr klass = type != nullptr ? GetScriptingClassFromSystemType(type) : nullptr;
    if (klass == nullptr)
        return 0;
    return g_ScriptingRuntime.mono_class_instance_size(reinterpret_cast<MonoClass*>(klass)) - 16;
}

void UnsafeUtility_LogError(ScriptingStringPtr message, ScriptingStringPtr fileName, int32_t line)
{
    ScriptingStringArgumentText text(message);
    ScriptingStringArgumentText file(fileName);
    LogMessage(text.c_str(), 0, file.c_str(), line, kLogScriptingError | kLogDontExtractStacktrace);
}

// CRC-32 of the UTF-8 bytes; an ASCII text's characters are its bytes.
int32_t PropertyNameUtils_PropertyNameFromString_Injected(ScriptingStringPtr name, int32_t* out)
{
    int32_t id = 0;
    if (name != nullptr)
    {
        ScriptingStringArgumentText text(name);
        id = int32_t(ComputeCRC32(text.c_str(), text.size()));
    }
    *out = id;
    return id;
}

#define CALL(name, function) { "TovanEngine." name, reinterpret_cast<const void*>(function) }
const InternalCallEntry kUnsafeUtilityCalls[] = {
    CALL("UnsafeUtility::Malloc", UnsafeUtility_Malloc),
    CALL("UnsafeUtility::Free", UnsafeUtility_Free),
    CALL("UnsafeUtility::MemCpy", UnsafeUtility_MemCpy),
    CALL("UnsafeUtility::SizeOfStruct", UnsafeUtility_SizeOfStruct),
    CALL("UnsafeUtility::LogError", UnsafeUtility_LogError),
    { nullptr, nullptr },
};
#undef CALL
}

void RegisterUnsafeUtilityBindings()
{
    RegisterInternalCallBlock(kUnsafeUtilityCalls);
}

void RegisterPropertyNameUtilsBindings()
{
    RegisterInternalCall("TovanEngine.PropertyNameUtils::PropertyNameFromString_Injected",
        reinterpret_cast<const void*>(PropertyNameUtils_PropertyNameFromString_Injected));
}
