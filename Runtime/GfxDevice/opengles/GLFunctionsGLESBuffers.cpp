// The wrapper's buffer-object calls. Every bind goes through the binding mirror, so repeated work
// on one buffer makes one glBindBuffer. Unless the renderer wants natural targets, data goes
// through the capabilities' default target (the copy-write target where there is one), which
// leaves the element-array binding of the bound vertex array alone.
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Indexed by BufferTargetKind, so the entries must stay in the order of that enum. The first six
// positions double as slot numbers of state.bufferBindings: slot 2 is both GL_COPY_WRITE_BUFFER
// here and the copy-write entry of the mirror.
const uint32_t kBufferTargets[kBufferTargetKindCount] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER,
    GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER,
};

// Zeros are written in pieces of this size where a buffer cannot be mapped.
const uint64_t kZeroBlockSize = 65536;

// True for kinds 0 to 5, the ones with a slot in state.bufferBindings. Uniform, transform
// feedback, shader storage and atomic counter (6 to 9) are mirrored per index in arrays of their
// own, so using them as a slot would run past the end.
bool IsMirroredKind(int32_t kind)
{
    return kind >= 0 && kind < kGLBufferTargetKindCount;
}
}

// Answers a BufferTargetKind, not a GL enum; callers look the enum up in kBufferTargets after
// checking the range. With a default kind of 2, a request for the array buffer (1) gives 2; with
// natural targets it stays 1.
uint32_t GLFunctionsGLES::BufferTargetFor(int32_t kind)
{
    const GraphicsCapsGL& caps = GetGraphicsCapsForGLES(nullptr).gl;
    return caps.naturalBufferTargets ? uint32_t(kind) : uint32_t(caps.defaultBufferTargetKind);
}

void GLFunctionsGLES::BindBufferSlot(int32_t slot, uint32_t target, uint32_t name)
{
    // With the mirror off the call goes through even for an equal name, and the slot is still
    // written, so the mirror is right once it is switched on.
    if (state.mirrorEnabled && state.bufferBindings[slot] == name)
        return;
    state.bufferBindings[slot] = name;
    gl.glBindBuffer(target, name);
    // Raised only after a bind that reached GL; a skipped bind leaves the device core's flag as it
    // was.
    if (slot == kBufferTargetElementArray && elementArrayBindingChanged != nullptr)
        *elementArrayBindingChanged = true;
}

// The buffer may land on another target than kind suggests, so callers must pass the returned
// target to the GL call that follows. With natural targets, kinds 6 to 9 also end up on the array
// buffer, as they have no plain slot.
uint32_t GLFunctionsGLES::BindBuffer(uint32_t name, int32_t kind)
{
    int32_t slot = int32_t(BufferTargetFor(kind));
    // Only the plain targets are mirrored; a default kind outside them (an undetected context)
    // falls back to the array buffer.
    if (!IsMirroredKind(slot))
        slot = kBufferTargetArray;
    BindBufferSlot(slot, kBufferTargets[slot], name);
    return kBufferTargets[slot];
}

// Picks the slot as BindBuffer does, so it clears the point that a bind of the same kind used.
// Under a default target all kinds share one slot: unbinding the array kind with default 2 clears
// copy-write and leaves slot 1 alone. The mirror is not consulted, so GL is called even when the
// slot is already 0.
void GLFunctionsGLES::UnbindBuffer(int32_t kind)
{
    int32_t slot = int32_t(BufferTargetFor(kind));
    if (!IsMirroredKind(slot))
        slot = kBufferTargetArray;
    state.bufferBindings[slot] = 0;
    gl.glBindBuffer(kBufferTargets[slot], 0);
    if (slot == kBufferTargetElementArray && elementArrayBindingChanged != nullptr)
        *elementArrayBindingChanged = true;
}

// The new buffer stays bound on return. Null data reserves size bytes with undefined contents.
uint32_t GLFunctionsGLES::CreateBuffer(int32_t kind, uint64_t size, const void* data, uint32_t glUsage)
{
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    const uint32_t target = BindBuffer(name, kind);
    gl.glBufferData(target, GLsizeiptr(size), data, glUsage);
    return name;
}

// Gives the existing object a new data store and returns the same name, so bindings that refer to
// it remain valid. The old contents are lost.
uint32_t GLFunctionsGLES::RecreateBuffer(uint32_t name, int32_t kind, uint64_t size, const void* data, uint32_t glUsage)
{
    const uint32_t target = BindBuffer(name, kind);
    gl.glBufferData(target, GLsizeiptr(size), data, glUsage);
    return name;
}

void GLFunctionsGLES::UploadBufferSubData(uint32_t name, int32_t kind, uint64_t offset, uint64_t length, const void* data)
{
    const uint32_t target = BindBuffer(name, kind);
    gl.glBufferSubData(target, GLintptr(offset), GLsizeiptr(length), data);
}

void* GLFunctionsGLES::MapBufferRange(uint32_t name, int32_t kind, uint64_t offset, uint64_t length, uint32_t accessFlags)
{
    const uint32_t target = BindBuffer(name, kind);
    return gl.glMapBufferRange(target, GLintptr(offset), GLsizeiptr(length), accessFlags);
}

void GLFunctionsGLES::UnmapBuffer(uint32_t name, int32_t kind)
{
    const uint32_t target = BindBuffer(name, kind);
    gl.glUnmapBuffer(target);
}

// GL counts offset from the start of the mapped range, not of the buffer: with a mapping that
// begins at byte 256, offset 16 flushes from byte 272. The mapping must have been made with
// GL_MAP_FLUSH_EXPLICIT_BIT.
void GLFunctionsGLES::FlushMappedBufferRange(uint32_t name, int32_t kind, uint64_t offset, uint64_t length)
{
    const uint32_t target = BindBuffer(name, kind);
    gl.glFlushMappedBufferRange(target, GLintptr(offset), GLsizeiptr(length));
}

void GLFunctionsGLES::CopyBufferSubData(uint32_t sourceName, uint32_t destinationName, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t length)
{
    const GraphicsCapsGL& caps = GetGraphicsCapsForGLES(nullptr).gl;
    int32_t destinationSlot = caps.naturalBufferTargets ? int32_t(kBufferTargetCopyWrite) : caps.defaultBufferTargetKind;
    if (!IsMirroredKind(destinationSlot))
        destinationSlot = kBufferTargetArray;
    BindBufferSlot(destinationSlot, kBufferTargets[destinationSlot], destinationName);
    // A copy needs two binding points held at once. The source therefore does not go through
    // BufferTargetFor, which under a default target would give both buffers the same slot.
    BindBufferSlot(kBufferTargetCopyRead, GL_COPY_READ_BUFFER, sourceName);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(sourceOffset), GLintptr(destinationOffset), GLsizeiptr(length));
}

void GLFunctionsGLES::ClearBufferData(uint32_t name, int32_t kind, uint64_t length)
{
    const uint32_t target = BindBuffer(name, kind);
    // Mapping needs the range call, and a driver may still refuse the mapping: then the zeros
    // are uploaded instead of written through a null pointer.
    if (GetGraphicsCapsForGLES(nullptr).gl.mapBufferRange && gl.glMapBufferRange != nullptr)
    {
        // The old bytes may be discarded because the whole range is overwritten; invalidating the
        // range rather than the buffer keeps whatever lies beyond length.
        void* mapped = gl.glMapBufferRange(target, 0, GLsizeiptr(length), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (mapped != nullptr)
        {
            memset(mapped, 0, size_t(length));
            // Unmapping acts on whichever buffer is bound to the target; with the mirror on, this
            // check costs a comparison.
            BindBuffer(name, kind);
            gl.glUnmapBuffer(target);
            return;
        }
    }
    const uint64_t blockSize = std::min(length, kZeroBlockSize);
    // A length of 0 leaves nothing to upload, so no block is allocated.
    if (blockSize == 0)
        return;
    void* zeros = TOVAN_CALLOC(kMemTempAlloc, size_t(blockSize), 1);
    // One zero block serves every piece, as GL has read the data when the call returns. A length
    // of 150000 goes up as 65536, 65536 and 18928 bytes.
    for (uint64_t offset = 0; offset < length; offset += blockSize)
        gl.glBufferSubData(target, GLintptr(offset), GLsizeiptr(std::min(blockSize, length - offset)), zeros);
    TOVAN_FREE(kMemTempAlloc, zeros);
}

void GLFunctionsGLES::UnbindNameFromIndexedSlots(uint32_t* slots, int32_t count, uint32_t target, uint32_t name)
{
    // Runs through all slots without stopping at the first match, since one buffer can be bound at
    // several indices.
    for (int32_t index = 0; index < count; ++index)
    {
        if (slots[index] != name)
            continue;
        slots[index] = 0;
        gl.glBindBufferBase(target, GLuint(index), 0);
    }
}

void GLFunctionsGLES::DeleteBuffer(uint32_t& name)
{
    if (name == 0 || name == kDeletedObjectName)
        return;
    const GraphicsCaps& caps = GetGraphicsCapsForGLES(nullptr);
    // Indexed by kind, not by the visiting order below. A target the context lacks is skipped,
    // because binding to it would raise a GL error.
    const bool plainSlotChecked[kGLBufferTargetKindCount] = {
        true, true, caps.gl.copyBuffer, caps.gl.copyBuffer, (caps.shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0, caps.gl.drawIndirect,
    };
    const int32_t plainSlotOrder[kGLBufferTargetKindCount] = {
        kBufferTargetArray, kBufferTargetElementArray, kBufferTargetCopyRead, kBufferTargetCopyWrite, kBufferTargetDispatchIndirect, kBufferTargetDrawIndirect,
    };
    for (int32_t slot : plainSlotOrder)
    {
        if (!plainSlotChecked[slot] || state.bufferBindings[slot] != name)
            continue;
        state.bufferBindings[slot] = 0;
        gl.glBindBuffer(kBufferTargets[slot], 0);
        if (slot == kBufferTargetElementArray && elementArrayBindingChanged != nullptr)
            *elementArrayBindingChanged = true;
    }
    // These need no capability check: GL is called only for a slot holding the name, which is
    // non-zero here.
    UnbindNameFromIndexedSlots(state.uniformBufferBindings, kGLMaxUniformBufferBindings, GL_UNIFORM_BUFFER, name);
    UnbindNameFromIndexedSlots(state.transformFeedbackBindings, kGLMaxTransformFeedbackBindings, GL_TRANSFORM_FEEDBACK_BUFFER, name);
    UnbindNameFromIndexedSlots(state.shaderStorageBindings, kGLMaxShaderStorageBindings, GL_SHADER_STORAGE_BUFFER, name);
    UnbindNameFromIndexedSlots(state.atomicCounterBindings, kGLMaxAtomicCounterBindings, GL_ATOMIC_COUNTER_BUFFER, name);
    // GL detaches a deleted buffer from the bound vertex array's attributes, and a later buffer
    // may get the same name: those attributes must be pointed again, whatever name they ask for.
    for (VertexAttributeStateGLES& attribute : state.attributes)
    {
        if (attribute.bufferName == name)
            attribute.bufferName = kDeletedObjectName;
    }
    // Makes the remembered vertex input stale. Otherwise a new buffer given the same name would
    // match the old key, and its attributes would not be set again.
    ++state.attributeSerial;
    // Must precede the next line: GL reads the name through the caller's own variable, which is
    // then overwritten.
    gl.glDeleteBuffers(1, &name);
    name = kDeletedObjectName;
}

void GLFunctionsGLES::BindElementArrayBufferUnmirrored(uint32_t name)
{
    // The inline caller has already found the mirror off or the name different, so the same test
    // in BindBufferSlot does not skip here.
    BindBufferSlot(kBufferTargetElementArray, GL_ELEMENT_ARRAY_BUFFER, name);
}

void GLFunctionsGLES::BindCopyReadBuffer(uint32_t name)
{
    BindBufferSlot(kBufferTargetCopyRead, GL_COPY_READ_BUFFER, name);
}

// Indirect draws read their arguments from this exact binding point, so the default target must
// not replace it.
void GLFunctionsGLES::BindDrawIndirectBuffer(uint32_t name)
{
    BindBufferSlot(kBufferTargetDrawIndirect, GL_DRAW_INDIRECT_BUFFER, name);
}

void GLFunctionsGLES::BindDispatchIndirectBuffer(uint32_t name)
{
    BindBufferSlot(kBufferTargetDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER, name);
}

namespace
{
// One indexed binding through its mirror slot; an index past the mirror still reaches GL.
void BindIndexedBuffer(GLFunctionsGLES& wrapper, uint32_t* slots, uint32_t count, uint32_t target, uint32_t index, uint32_t name)
{
    if (index < count)
    {
        if (wrapper.state.mirrorEnabled && slots[index] == name)
            return;
        // Written with the mirror off too, which also lets DeleteBuffer find the name later.
        slots[index] = name;
    }
    wrapper.gl.glBindBufferBase(target, index, name);
}
}

// Indices 0 to 63 are mirrored. A higher one would be bound again on each call, and DeleteBuffer
// would not find it. Binding by index also changes the target's general binding point, but the
// plain mirror has no slot for it that could go stale.
void GLFunctionsGLES::BindUniformBuffer(uint32_t index, uint32_t name)
{
    BindIndexedBuffer(*this, state.uniformBufferBindings, kGLMaxUniformBufferBindings, GL_UNIFORM_BUFFER, index, name);
}

void GLFunctionsGLES::BindTransformFeedbackBuffer(uint32_t index, uint32_t name)
{
    BindIndexedBuffer(*this, state.transformFeedbackBindings, kGLMaxTransformFeedbackBindings, GL_TRANSFORM_FEEDBACK_BUFFER, index, name);
}

void GLFunctionsGLES::BindShaderStorageBuffer(uint32_t index, uint32_t name)
{
    BindIndexedBuffer(*this, state.shaderStorageBindings, kGLMaxShaderStorageBindings, GL_SHADER_STORAGE_BUFFER, index, name);
}

void GLFunctionsGLES::BindAtomicCounterBuffer(uint32_t index, uint32_t name)
{
    BindIndexedBuffer(*this, state.atomicCounterBindings, kGLMaxAtomicCounterBindings, GL_ATOMIC_COUNTER_BUFFER, index, name);
}
