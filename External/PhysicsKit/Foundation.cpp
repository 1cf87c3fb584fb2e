#include "External/PhysicsKit/Foundation.h"

#include <cstdarg>
#include <cstdio>
#include <LinearMath/btAlignedAllocator.h>
#include "External/PhysicsKit/Internal/BulletGlobals.h"

namespace pk
{
namespace
{
Foundation* s_Foundation = nullptr;

void* AllocateForBullet(size_t size)
{
    return s_Foundation->getAllocator().allocate(size, "bullet", __FILE__, __LINE__);
}

void FreeForBullet(void* ptr)
{
    s_Foundation->getAllocator().deallocate(ptr);
}
} // namespace

Foundation* getFoundation() { return s_Foundation; }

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
    AllocatorCallback& allocator = m_Allocator;
    s_Foundation = nullptr;
    this->~Foundation();
    allocator.deallocate(this);
}
} // namespace pk
