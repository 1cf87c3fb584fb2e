/*
 * Lays out and releases the single allocation that carries one batch's header, requests and
 * records. Allocation places the header a fixed 32 bytes before the requests, so
 * ParticleJobBlockOf can step back from the requests pointer alone. The release goes through the
 * header's `base`, because the header need not be at the start of the memory.
 */
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobRecords.h"
#include <cstring>
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

static_assert(sizeof(ParticleJobBlock) <= kParticleJobBlockHeaderBytes, "the header fits before the requests");

namespace
{
size_t RoundUpBytes(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

ParticleJobBlock* AllocateParticleJobData(uint32_t capacity, size_t recordBytes, size_t recordAlignment)
{
    const size_t alignment = recordAlignment > 16 ? recordAlignment : 16;
    // Padding the requests to the alignment makes the records behind them start aligned too.
    const size_t requestBytes = RoundUpBytes(sizeof(ParticleGeometryOutput) * size_t(capacity), alignment);
    const size_t bytes = RoundUpBytes(kParticleJobBlockHeaderBytes, alignment) + requestBytes + recordBytes * size_t(capacity);
    uint8_t* memory = static_cast<uint8_t*>(AllocateMemory(bytes, alignment, kMemTempJobAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (memory == nullptr)
        return nullptr;
    // The header sits right before the requests, whatever the alignment put in front of it.
    const size_t requestsAt = RoundUpBytes(kParticleJobBlockHeaderBytes, alignment);
    // With alignment 64 the requests start at byte 64 and the header at byte 32; with 16 they
    // start at 32 and 0.
    ParticleJobBlock* block = new (memory + requestsAt - kParticleJobBlockHeaderBytes) ParticleJobBlock();
    block->requests = reinterpret_cast<ParticleGeometryOutput*>(memory + requestsAt);
    block->records = memory + requestsAt + requestBytes;
    block->base = memory;
    block->capacity = capacity;
    // The records stay uninitialised; whoever fills one clears it first.
    std::memset(static_cast<void*>(block->requests), 0, sizeof(ParticleGeometryOutput) * size_t(capacity));
    return block;
}

ParticleJobBlock* ParticleJobBlockOf(void* requests)
{
    return reinterpret_cast<ParticleJobBlock*>(static_cast<uint8_t*>(requests) - kParticleJobBlockHeaderBytes);
}

void FreeParticleJobData(void* block)
{
    if (block != nullptr)
        TOVAN_FREE(kMemTempJobAlloc, static_cast<ParticleJobBlock*>(block)->base);
}
