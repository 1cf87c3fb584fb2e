#include "Runtime/GI/Enlighten/Inputs/RefCountedObject.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

void RefCountedObject::Release()
{
    // A count already at 0 (or below) stays there: only the 1 -> 0 transition destroys.
    int32_t before = m_RefCount.load(std::memory_order_relaxed);
    do
    {
        if (before < 1)
        {
            AssertMsg(false, "RefCountedObject released more often than it was referenced");
            return;
        }
    } while (!m_RefCount.compare_exchange_weak(before, before - 1, std::memory_order_acq_rel, std::memory_order_relaxed));
    if (before == 1)
        Destroy();
}

void RefCountedObject::Destroy()
{
    // Objects of this base are made with TOVAN_NEW under the GI label and derive from it alone.
    void* block = this;
    this->~RefCountedObject();
    FreeMemory(block, kMemGI);
}
