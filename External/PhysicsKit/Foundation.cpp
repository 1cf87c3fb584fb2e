/*
 * Creates and destroys the single foundation and routes Bullet's memory requests through its
 * allocator. While it lives, Bullet allocates and frees through two hooks that use s_Foundation,
 * so the pointer must be set before they are installed and cleared after they are removed. A
 * ReservedLibraryBlock can set memory aside beforehand, which the next fitting Bullet request on
 * the same thread receives.
 */
#include "External/PhysicsKit/Foundation.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <LinearMath/btAlignedAllocator.h>
#include "External/PhysicsKit/Internal/BulletGlobals.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
namespace
{
Foundation* s_Foundation = nullptr;

// One block per thread. A null block means that nothing is reserved or that it has been handed
// out.
struct Reservation
{
    void* block = nullptr;
    size_t bytes = 0;
};
thread_local Reservation t_Reserved;

void* AllocateForBullet(size_t size)
{
    // The exchange gives the block away once. With 1000 bytes reserved, a request for 2000 goes to
    // the allocator and a later one for 600 takes the block.
    if (t_Reserved.block && size <= t_Reserved.bytes)
        return std::exchange(t_Reserved.block, nullptr);
    return s_Foundation->getAllocator().allocate(size, "bullet", __FILE__, __LINE__);
}

void FreeForBullet(void* ptr)
{
    s_Foundation->getAllocator().deallocate(ptr);
}
} // namespace

Foundation* getFoundation() { return s_Foundation; }

ReservedLibraryBlock::ReservedLibraryBlock(size_t bytes)
{
    // While an unclaimed block exists, a nested reservation holds nothing and leaves the outer one
    // alone.
    if (!s_Foundation || t_Reserved.block)
        return;
    t_Reserved.block = s_Foundation->getAllocator().allocate(bytes, "bullet", __FILE__, __LINE__);
    t_Reserved.bytes = bytes;
    m_Held = t_Reserved.block != nullptr;
}

ReservedLibraryBlock::~ReservedLibraryBlock()
{
    if (!m_Held)
        return;
    // A claimed block belongs to the library and comes back through FreeForBullet, so just an
    // unclaimed one is freed here.
    if (t_Reserved.block)
        s_Foundation->getAllocator().deallocate(std::exchange(t_Reserved.block, nullptr));
    t_Reserved.bytes = 0;
}

Foundation* createFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors)
{
    if (version != kKitVersion && version != kKitVersionCompatible)
    {
        char message[128];
        snprintf(message, sizeof(message), "createFoundation: version mismatch (0x%08x)", version);
        errors.reportError(kInvalidParameter, message, __FILE__, __LINE__);
        return nullptr;
    }
    if (s_Foundation)
    {
        errors.reportError(kInvalidOperation, "createFoundation: a foundation already exists", __FILE__, __LINE__);
        return nullptr;
    }
    void* memory = allocator.allocate(sizeof(Foundation), "Foundation", __FILE__, __LINE__);
    if (!memory)
    {
        errors.reportError(kOutOfMemory, "createFoundation: out of memory", __FILE__, __LINE__);
        return nullptr;
    }
    s_Foundation = new (memory) Foundation(allocator, errors);
    btAlignedAllocSetCustom(AllocateForBullet, FreeForBullet);
    ResetBulletGlobals();
    return s_Foundation;
}

void Foundation::report(ErrorCode code, const char* file, int line, const char* format, ...)
{
    // kNoError has no bits and so never passes. Longer messages are cut to 1023 characters.
    if ((uint32_t(code) & m_ErrorLevel) == 0)
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    m_ErrorCallback.reportError(code, message, file, line);
}

void Foundation::release()
{
    ResetBulletGlobals();
    // Back to the library's own allocator: nothing of ours may be freed through it after this.
    btAlignedAllocSetCustom(nullptr, nullptr);
    // The reference is copied out first because the member is gone once the destructor has run.
    AllocatorCallback& allocator = m_Allocator;
    s_Foundation = nullptr;
    this->~Foundation();
    allocator.deallocate(this);
}
} // namespace pk
