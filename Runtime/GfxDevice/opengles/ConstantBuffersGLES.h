#pragma once
// The GL device's shader constant buffers (GLSL uniform blocks), one set per device. Each buffer,
// identified by its name id and byte size, keeps a CPU shadow copy that writes change and a
// pooled GL buffer that receives the copy only when it changed. Before a draw the device uploads
// the changed buffers and binds the bound ones; after it, it stamps them as used by the GPU, so a
// buffer still being read is swapped for another pooled one instead of being overwritten.
//
// An entry's index is its position; entries are only appended and removed all together by Clear,
// so an index stays valid for the life of the device.
// Threads: the thread that owns the GL context; no lock.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

struct ConstantBufferKeyGLES
{
    int32_t nameId;
    int32_t size;
};

struct ConstantBufferEntryGLES
{
    uint8_t* shadow;          // size bytes
    DataBufferGLES* buffer;   // usage 8, from the process-wide pool
    int16_t binding;          // uniform-buffer binding index, -1 while unbound
    bool dirty;               // the shadow holds bytes not yet uploaded
    int32_t size;
};

class ConstantBuffersGLES
{
public:
    ConstantBuffersGLES();
    ~ConstantBuffersGLES();
    ConstantBuffersGLES(const ConstantBuffersGLES&) = delete;
    ConstantBuffersGLES& operator=(const ConstantBuffersGLES&) = delete;

    void Init();
    // The index of the entry of (nameId, size), created when absent; data (size bytes, may be
    // null) replaces the shadow and marks it dirty. -1 for a size that is not positive.
    int32_t FindOrCreate(int32_t nameId, int32_t size, const void* data);
    // The index of (nameId, size) or -1; a binding index of 0 or more is recorded in the entry.
    int32_t Bind(int32_t nameId, int32_t bindingIndex, int32_t size);
    void ResetBindings();
    // Copies length bytes into the shadow at offset when they differ. An unknown index does
    // nothing; a range past the entry is dropped (an assertion).
    void Write(int32_t index, uint32_t offset, const void* data, uint32_t length);
    // Uploads dirty entries (swapping a buffer still in flight for a fresh one) and binds bound ones.
    // The empty set is answered inline: it runs before every draw, and programs without uniform
    // blocks leave it empty.
    void Upload()
    {
        if (!m_Entries.empty())
            UploadEntries();
    }
    // Stamps the buffers of bound entries as used by the GPU. Inline: it runs after every draw.
    void RecordRender()
    {
        for (ConstantBufferEntryGLES* entry : m_Entries)
        {
            if (entry->buffer != nullptr && entry->binding >= 0)
                entry->buffer->RecordRender();
        }
    }
    void Clear();

    int32_t GetCount() const { return int32_t(m_Entries.size()); }
    const ConstantBufferEntryGLES& GetEntry(int32_t index) const { return *m_Entries[size_t(index)]; }

private:
    int32_t Find(int32_t nameId, int32_t size) const;
    void UploadEntries();

    dynamic_array<ConstantBufferKeyGLES> m_Keys;
    dynamic_array<ConstantBufferEntryGLES*> m_Entries;
};

// Installs this set and the pooled data buffers as the GL device's buffer layer (the device then
// owns one set, registers programs' buffers in it and binds compute buffers by their GL name).
void InstallPooledBufferLayerGLES();
