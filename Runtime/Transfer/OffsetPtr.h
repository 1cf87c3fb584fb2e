#pragma once
// A pointer stored as the signed distance from the field itself to its target, so that a block
// of such data stays valid when copied anywhere with a plain byte copy. 0 is null.
#include <cstdint>

template<class T>
class OffsetPtr
{
public:
    typedef T value_type;
    OffsetPtr() : m_Offset(0) {}
    // Copying a field would keep the distance, not the target; blobs are copied as whole blocks.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    T* Get() const { return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset); }
    void Set(T* target) { m_Offset = target == nullptr ? 0 : reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t i) const { return Get()[i]; }
    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset;
};

// Offset pointers of blobs hold only their offset; size computations add nothing for a debug
// pointer.
constexpr bool OffsetPtrHasDebugPointer() { return false; }
