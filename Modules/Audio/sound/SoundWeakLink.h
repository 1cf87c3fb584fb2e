#pragma once
// The link handles reach a sound or a channel wrapper through: it outlives its target, whose
// death clears it, so a handle kept after the target went reads null.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryMacros.h"

template<class T>
class SoundWeakLink
{
public:
    explicit SoundWeakLink(T* target) : m_Target(target) {}
    T* Get() const { return m_Target; }
    void Clear() { m_Target = nullptr; }
    void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // Frees the link when this was the last reference.
    void Release()
    {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            TOVAN_DELETE(this, kMemAudio);
    }
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_relaxed); }

private:
    T* m_Target;
    std::atomic<int32_t> m_References{1};
};

// The user data every kit sound and channel of the engine carries: the tag tells the engine's
// own objects from foreign data and a sound from a channel.
struct SoundUserData
{
    uint32_t typeTag;
    void* owner;
};
