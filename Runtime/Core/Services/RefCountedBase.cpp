#include "Runtime/Core/Services/RefCountedBase.h"
#include "Runtime/Memory/MemoryMacros.h"

void RefCountedBase::Release()
{
    // Acquire-release so that the destroying owner sees every write the other owners made.
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    MemLabelIdentifier label = m_Label;
    this->~RefCountedBase();
    FreeMemory(this, label);
}
