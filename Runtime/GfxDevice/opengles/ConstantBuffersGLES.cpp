/*
 * Keeps a CPU copy of each shader constant buffer and sends it to GL just before a draw.
 * FindOrCreate registers a buffer, Bind gives it a binding index, Write changes the copy and marks
 * it dirty, and UploadEntries brings dirty buffers up to date and attaches the bound ones. m_Keys
 * and m_Entries run in parallel: the same index describes the same buffer in both. The functions
 * at the end expose the set to the device as a table of function pointers.
 */
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
const int32_t kConstantBufferUsage = 8;
}

ConstantBuffersGLES::ConstantBuffersGLES()
    : m_Keys(kMemGfxDevice)
    , m_Entries(kMemGfxDevice)
{
}

ConstantBuffersGLES::~ConstantBuffersGLES()
{
    Clear();
}

void ConstantBuffersGLES::Init()
{
    Clear();
}

// Keyed by the whole pair: a 16-bit packing of both would let a name id of 65536 or more, or a
// 64 KiB block, share another buffer's shadow copy.
int32_t ConstantBuffersGLES::Find(int32_t nameId, int32_t size) const
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i].nameId == nameId && m_Keys[i].size == size)
            return int32_t(i);
    }
    return -1;
}

// With null data an existing entry is returned untouched, while a new one starts as zeros. Passing
// data marks the entry dirty even when the bytes are equal, unlike Write, which compares first.
int32_t ConstantBuffersGLES::FindOrCreate(int32_t nameId, int32_t size, const void* data)
{
    if (size <= 0)
        return -1;
    const int32_t found = Find(nameId, size);
    if (found >= 0)
    {
        if (data != nullptr)
        {
            ConstantBufferEntryGLES& entry = *m_Entries[size_t(found)];
            memcpy(entry.shadow, data, size_t(size));
            entry.dirty = true;
        }
        return found;
    }
    ConstantBufferEntryGLES* entry = TOVAN_NEW(ConstantBufferEntryGLES, kMemGfxDevice)();
    entry->shadow = static_cast<uint8_t*>(TOVAN_MALLOC(kMemGfxDevice, size_t(size)));
    if (data != nullptr)
        memcpy(entry->shadow, data, size_t(size));
    else
        memset(entry->shadow, 0, size_t(size));
    entry->binding = -1;
    entry->dirty = true;
    entry->size = size;
    // The pooled buffer may be larger than asked for, so entry->size and not the buffer's size
    // bounds writes and uploads.
    entry->buffer = GetBufferManagerGLES()->AcquireBuffer(uint64_t(size), kConstantBufferUsage, false);
    m_Entries.push_back(entry);
    m_Keys.push_back(ConstantBufferKeyGLES{nameId, size});
    return int32_t(m_Entries.size() - 1);
}

// A negative binding index makes this a plain lookup that leaves the recorded binding alone. The
// binding lasts until another Bind or ResetBindings.
int32_t ConstantBuffersGLES::Bind(int32_t nameId, int32_t bindingIndex, int32_t size)
{
    const int32_t found = Find(nameId, size);
    if (found >= 0 && bindingIndex >= 0)
        m_Entries[size_t(found)]->binding = int16_t(bindingIndex);
    return found;
}

void ConstantBuffersGLES::ResetBindings()
{
    for (ConstantBufferEntryGLES* entry : m_Entries)
        entry->binding = -1;
}

void ConstantBuffersGLES::Write(int32_t index, uint32_t offset, const void* data, uint32_t length)
{
    if (index < 0 || index >= int32_t(m_Entries.size()))
        return;
    ConstantBufferEntryGLES& entry = *m_Entries[size_t(index)];
    // The sum is taken in 64 bits because in 32 it could wrap: offset 4294967280 plus length 32
    // would come out as 16 and pass the test.
    if (uint64_t(offset) + length > uint64_t(entry.size))
    {
        AssertMsg(false, "Constant buffer write runs past the end of the buffer; the write is dropped");
        return;
    }
    uint8_t* at = entry.shadow + offset;
    // Rewriting equal bytes leaves the entry as it was, which saves an upload and perhaps a buffer
    // swap.
    if (memcmp(at, data, length) == 0)
        return;
    memcpy(at, data, length);
    entry.dirty = true;
}

void ConstantBuffersGLES::UploadEntries()
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    for (ConstantBufferEntryGLES* entry : m_Entries)
    {
        if (entry->dirty)
        {
            if (entry->buffer->IsInFlight())
            {
                const uint64_t size = entry->buffer->GetSize();
                // Being in flight, the old buffer goes to the pending list and not to the free
                // lists, so the AcquireBuffer that follows cannot return it.
                entry->buffer->Release();
                entry->buffer = GetBufferManagerGLES()->AcquireBuffer(size, kConstantBufferUsage, false);
            }
            // The whole shadow is sent, not just the changed bytes, since a swapped-in buffer
            // holds none of the earlier contents.
            entry->buffer->Upload(0, uint64_t(entry->size), entry->shadow);
            entry->dirty = false;
        }
        // Bound entries are attached on every call, clean or not, and after the swap, so the
        // binding point gets the name of the buffer now in use.
        if (entry->binding >= 0)
            wrapper.BindUniformBuffer(uint32_t(entry->binding), entry->buffer->GetName());
    }
}

// Buffers go back to the pool and are not deleted here. Every index handed out before becomes
// invalid.
void ConstantBuffersGLES::Clear()
{
    for (ConstantBufferEntryGLES* entry : m_Entries)
    {
        TOVAN_FREE(kMemGfxDevice, entry->shadow);
        if (entry->buffer != nullptr)
            entry->buffer->Release();
        TOVAN_DELETE(entry, kMemGfxDevice);
    }
    m_Entries.clear();
    m_Keys.clear();
}

namespace
{
ConstantBuffersGLES* CreateDeviceConstantBuffers()
{
    return TOVAN_NEW(ConstantBuffersGLES, kMemGfxDevice)();
}

// Must match the label used in CreateDeviceConstantBuffers; the destructor returns the pooled
// buffers, so the pool has to exist still.
void DestroyDeviceConstantBuffers(ConstantBuffersGLES* buffers)
{
    TOVAN_DELETE(buffers, kMemGfxDevice);
}

int32_t FindOrCreateDeviceConstantBuffer(ConstantBuffersGLES& buffers, int32_t nameId, int32_t size, const void* data)
{
    return buffers.FindOrCreate(nameId, size, data);
}

uint32_t DataBufferNameOf(const DataBufferGLES& buffer)
{
    return buffer.GetName();
}
}

void InstallPooledBufferLayerGLES()
{
    // Static, so the pointer passed on stays valid after the return. The entries are matched by
    // position to the members of PooledBufferLayerGLES.
    static const PooledBufferLayerGLES kLayer = {
        &CreateDeviceConstantBuffers,
        &DestroyDeviceConstantBuffers,
        &FindOrCreateDeviceConstantBuffer,
        &DataBufferNameOf,
    };
    SetPooledBufferLayerGLES(&kLayer);
}
