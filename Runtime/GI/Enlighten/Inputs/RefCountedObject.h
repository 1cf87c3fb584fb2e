#pragma once
// An intrusive reference count for the realtime-GI data shared with lighting, rendering and
// particles. The count starts at 1 (the creator's reference); the release that takes it from 1 to
// 0 destroys the object through its virtual Destroy. Releasing an object that is already at 0 is
// a fault of the caller: it is asserted and destroys nothing a second time.
#include <atomic>
#include <cstdint>

class RefCountedObject
{
public:
    RefCountedObject() = default;
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    virtual ~RefCountedObject() = default;
    // Runs the destructor and frees the memory; the default frees under the GI label.
    virtual void Destroy();

private:
    std::atomic<int32_t> m_RefCount{1};
};
