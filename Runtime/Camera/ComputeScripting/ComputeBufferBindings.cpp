// Script calls of ComputeBuffer, a handle class: the managed object's native-pointer field keeps
// the buffer's handle in the compute-buffer table, never its address, so a disposed or forged
// value raises a NullReferenceException "GetRef" instead of reaching freed memory. Every check
// runs before anything is moved, since raising unwinds past native frames.
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeBufferHandles.h"
#include "Runtime/Threads/ThreadId.h"

ScriptHandle GetManagedComputeBufferHandle(ScriptingObjectPtr buffer)
{
    return buffer != nullptr ? ScriptHandle(reinterpret_cast<uintptr_t>(GetScriptingObjectCachedPtr(buffer))) : kNullScriptHandle;
}

ComputeBuffer* GetManagedComputeBuffer(ScriptingObjectPtr buffer)
{
    ScriptHandleStatus status;
    return ResolveScriptComputeBuffer(GetManagedComputeBufferHandle(buffer), status);
}

namespace
{
ComputeBuffer& BufferOrRaise(ScriptingObjectPtr self)
{
    ComputeBuffer* buffer = GetManagedComputeBuffer(self);
    if (buffer == nullptr)
        RaiseNullReferenceException("GetRef");
    return *buffer;
}

void CB_InitBuffer(ScriptingObjectPtr self, int32_t count, int32_t stride, uint32_t type)
{
    if (self == nullptr)
        RaiseNullException();
    // A count, stride or size the buffer cannot have is refused (logged by Create) rather than
    // left as an object whose every call fails later.
    ComputeBuffer* buffer = ComputeBuffer::Create(count, stride, type);
    if (buffer == nullptr)
        RaiseArgumentException("ComputeBuffer of count %d and stride %d cannot be created", count, stride);
    const ScriptHandle handle = AdoptScriptComputeBuffer(buffer);
    if (handle == kNullScriptHandle)
        RaiseInvalidOperationException("No more compute buffers can be created");
    SetScriptingObjectCachedPtr(self, reinterpret_cast<void*>(uintptr_t(handle)));
}

void DestroyByHandle(void* handle)
{
    DestroyScriptComputeBuffer(ScriptHandle(reinterpret_cast<uintptr_t>(handle)));
}

// Called by Dispose and by the finalizer, in either order or both. The field is cleared first, so
// the second call finds nothing; from the finalizer thread the buffer goes on the main thread,
// which owns the table and the device.
void CB_DestroyBuffer(ScriptingObjectPtr self)
{
    const ScriptHandle handle = GetManagedComputeBufferHandle(self);
    if (handle == kNullScriptHandle)
        return;
    SetScriptingObjectCachedPtr(self, nullptr);
    if (IsMainThread())
        DestroyScriptComputeBuffer(handle);
    else
        QueueMainThreadRelease(&DestroyByHandle, reinterpret_cast<void*>(uintptr_t(handle)));
}

int32_t CB_get_count(ScriptingObjectPtr self) { return int32_t(BufferOrRaise(self).GetCount()); }
int32_t CB_get_stride(ScriptingObjectPtr self) { return int32_t(BufferOrRaise(self).GetStride()); }
void CB_SetCounterValue(ScriptingObjectPtr self, uint32_t value) { BufferOrRaise(self).SetCounterValue(value); }

void CB_CopyCount(ScriptingObjectPtr source, ScriptingObjectPtr destination, int32_t destinationOffset)
{
    // A negative offset would wrap to a huge one; the buffer's own check then refuses it.
    ComputeBuffer::CopyCount(GetManagedComputeBuffer(source), GetManagedComputeBuffer(destination), uint32_t(destinationOffset));
}

// The managed array as bytes counted in the script's element size: its real element size comes
// from the array's class, so a script that passes a larger size cannot reach past the array.
struct ManagedArrayView
{
    void* start;
    int64_t lengthInElements;
};

ManagedArrayView ViewArray(ScriptingArrayPtr array, int32_t elementSize)
{
    if (array == nullptr)
        RaiseArgumentNullException("data");
    if (elementSize <= 0)
        RaiseArgumentException("elementSize (%d) must be positive", elementSize);
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(array);
    const int64_t realSize = GetScriptingArrayElementSizeOfArrayClass(GetScriptingObjectClass(object));
    const int64_t length = GetScriptingArrayLength(array);
    ManagedArrayView view{length > 0 ? GetScriptingArrayElementPtr(array, 0, int32_t(realSize)) : nullptr, length * realSize / elementSize};
    return view;
}

void RaiseBadRange(int32_t managedStart, int32_t bufferStart, int32_t count)
{
    RaiseArgumentException("Bad indices/count arguments (managedBufferStartIndex:%d computeBufferStartIndex:%d count:%d)",
                           managedStart, bufferStart, count);
}

void CB_InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr array, int32_t managedStart, int32_t bufferStart, int32_t count,
                        int32_t elementSize)
{
    ComputeBuffer& buffer = BufferOrRaise(self);
    const ManagedArrayView view = ViewArray(array, elementSize);
    if (!buffer.SetDataFromArray(view.start, view.lengthInElements, elementSize, managedStart, bufferStart, count))
        RaiseBadRange(managedStart, bufferStart, count);
}

void CB_InternalGetData(ScriptingObjectPtr self, ScriptingArrayPtr array, int32_t managedStart, int32_t bufferStart, int32_t count,
                        int32_t elementSize)
{
    const ComputeBuffer& buffer = BufferOrRaise(self);
    const ManagedArrayView view = ViewArray(array, elementSize);
    if (!buffer.GetDataIntoArray(view.start, view.lengthInElements, elementSize, managedStart, bufferStart, count))
        RaiseBadRange(managedStart, bufferStart, count);
}

void CB_GetNativeBufferPtr(ScriptingObjectPtr self, void** out)
{
    ComputeBuffer* buffer = GetManagedComputeBuffer(self);
    if (buffer == nullptr)
        RaiseNullReferenceException("(null)");
    RaiseNullReferenceIfNull(out);
    *out = GetGfxDevice().GetNativeComputeBufferPointer(buffer->GetBufferID());
}

#define CB_CALL(name, function) {"TovanEngine.ComputeBuffer::" name, reinterpret_cast<const void*>(function)}
const InternalCallEntry kComputeBufferCalls[] = {
    CB_CALL("InitBuffer", CB_InitBuffer),
    CB_CALL("DestroyBuffer", CB_DestroyBuffer),
    CB_CALL("get_count", CB_get_count),
    CB_CALL("get_stride", CB_get_stride),
    CB_CALL("SetCounterValue", CB_SetCounterValue),
    CB_CALL("CopyCount", CB_CopyCount),
    CB_CALL("InternalSetData", CB_InternalSetData),
    CB_CALL("InternalGetData", CB_InternalGetData),
    CB_CALL("INTERNAL_CALL_GetNativeBufferPtr", CB_GetNativeBufferPtr),
    {nullptr, nullptr},
};
#undef CB_CALL
}

void RegisterComputeBufferBindings()
{
    RegisterInternalCallBlock(kComputeBufferCalls);
}
