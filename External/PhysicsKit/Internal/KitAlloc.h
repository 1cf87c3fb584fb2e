#pragma once
// Kit objects live in memory from the foundation's allocator, so that every byte the kit and the
// library under it use is counted where the caller wants it.
#include <new>
#include <utility>
#include "External/PhysicsKit/Foundation.h"

namespace pk
{
template<class T, class... Args>
T* kitNew(Args&&... args)
{
    void* memory = getFoundation()->getAllocator().allocate(sizeof(T), "kit", __FILE__, __LINE__);
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void kitDelete(T* object)
{
    if (!object)
        return;
    object->~T();
    getFoundation()->getAllocator().deallocate(object);
}

// Sets aside a block for the next allocation the library makes on this thread, so that a caller
// whose library object writes through its memory as soon as it is constructed, without looking at
// it, can see beforehand that there is no room. The library takes the block when it asks for at
// most `bytes`; a block it did not take goes back when the reservation ends.
class ReservedLibraryBlock
{
public:
    explicit ReservedLibraryBlock(size_t bytes);
    ~ReservedLibraryBlock();
    ReservedLibraryBlock(const ReservedLibraryBlock&) = delete;
    ReservedLibraryBlock& operator=(const ReservedLibraryBlock&) = delete;

    // False when the foundation's allocator had no room for the block.
    explicit operator bool() const { return m_Held; }

private:
    bool m_Held = false;
};

// Reports an error through the live foundation, when there is one.
#define PK_REPORT(code, ...) \
    do { if (::pk::Foundation* f_ = ::pk::getFoundation()) f_->report((code), __FILE__, __LINE__, __VA_ARGS__); } while (0)
// Every float input is checked like a parameter: a non-finite value would reach the solver and
// spread through the whole island, so the call is refused and reported instead.
#define PK_CHECK_PARAM(condition, call) \
    do { if (!(condition)) { PK_REPORT(::pk::kInvalidParameter, "%s: invalid parameter", (call)); return; } } while (0)
#define PK_CHECK_PARAM_RETURN(condition, call, value) \
    do { if (!(condition)) { PK_REPORT(::pk::kInvalidParameter, "%s: invalid parameter", (call)); return (value); } } while (0)
} // namespace pk
