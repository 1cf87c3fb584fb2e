#pragma once
// One memory block that cooking writes into and mesh creation reads from. A stream made over
// existing bytes wraps them without owning them and only reads; a stream made without bytes owns
// a block that grows as it is written. Reads never go past what was written.
#include <cstdint>
#include "External/PhysicsKit/CollisionMesh.h"
#include "Runtime/Memory/MemoryLabels.h"

class CookingStream final : public pk::OutputStream
{
public:
    // Wraps size bytes (all of them readable); writes are refused.
    CookingStream(const uint8_t* bytes, uint32_t size);
    // Owns a block of size bytes (16-byte aligned) under the label, nothing written yet.
    CookingStream(uint32_t size, MemLabelIdentifier label);
    ~CookingStream();
    CookingStream(const CookingStream&) = delete;
    CookingStream& operator=(const CookingStream&) = delete;

    // Appends n bytes and answers n. When the written size would reach the buffer size the block
    // grows by 4096 bytes for writes below 4097 bytes and by 2n for larger ones. 0 for a wrapping
    // stream, or when the block cannot grow.
    uint32_t write(const void* source, uint32_t n) override;
    // Copies up to n of the bytes written and not yet read; answers the count.
    uint32_t read(void* destination, uint32_t n);

    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWrittenSize() const { return m_WrittenSize; }
    uint32_t GetBufferSize() const { return m_BufferSize; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }

private:
    bool m_OwnsBuffer;
    MemLabelIdentifier m_Label;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WrittenSize = 0;
    uint32_t m_BufferSize = 0;
    uint8_t* m_Buffer = nullptr;
};
