#pragma once
// Base of objects shared by several owners (audio objects among them). Starts with one
// reference, held by its creator; whoever drops the last reference destroys the object and frees
// it under the label it was created with. The count changes atomically, so owners on different
// threads may share an object.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class RefCountedBase
{
public:
    explicit RefCountedBase(MemLabelIdentifier label) : m_Label(label), m_RefCount(1) {}
    RefCountedBase(const RefCountedBase&) = delete;
    RefCountedBase& operator=(const RefCountedBase&) = delete;

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // Destroys the object when this was the last reference. The object must have been created
    // with TOVAN_NEW under GetMemoryLabel().
    void Release();

    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }
    int32_t GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_RELAXED); }

protected:
    virtual ~RefCountedBase() = default;

private:
    MemLabelIdentifier m_Label;
    int32_t m_RefCount;
};
