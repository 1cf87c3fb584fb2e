#pragma once
// A recorded sequence of device operations that can be replayed many times. Values that come from
// shader properties are fetched again from the sheet given to each replay. Reference counted: the
// device that replays a list may keep it alive until its replay has run on another thread.
#include <atomic>
#include <cstdint>

class ShaderPropertySheet;

struct DisplayList
{
    virtual ~DisplayList() = default;
    virtual void Call(const ShaderPropertySheet* properties) = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys the list.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Destroy();
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    // Frees the list with the memory label it was made with.
    virtual void Destroy() = 0;

private:
    std::atomic<int32_t> m_RefCount{1};
};
