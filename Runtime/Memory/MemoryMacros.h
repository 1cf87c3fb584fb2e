#pragma once
// The engine's allocation entry points. Every allocation names its memory label and source
// location; every free names the label it was allocated with. This header stays light: it is
// included nearly everywhere.
#include <cstddef>
#include <new>
#include <utility>
#include "Runtime/Memory/MemoryLabels.h"

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    // The allocation may fail: null comes back without an out-of-memory report.
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

const size_t kDefaultMemoryAlignment = 16;

[[nodiscard]] void* AllocateMemory(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
[[nodiscard]] void* AllocateMemoryLabelFirst(size_t size, MemLabelIdentifier label, size_t alignment, const char* file, int line);
[[nodiscard]] void* AllocateMemoryZeroed(size_t count, size_t elementSize, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
[[nodiscard]] void* ReallocateMemory(void* ptr, size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line);
void FreeMemory(void* ptr, MemLabelIdentifier label);

#define TOVAN_MALLOC(label, size) AllocateMemory((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TOVAN_MALLOC_ALIGNED(label, size, align) AllocateMemory((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TOVAN_MALLOC_NULL(label, size) AllocateMemory((size), kDefaultMemoryAlignment, (label), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define TOVAN_CALLOC(label, count, size) AllocateMemoryZeroed((count), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TOVAN_REALLOC(label, ptr, size) ReallocateMemory((ptr), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TOVAN_REALLOC_ALIGNED(label, ptr, size, align) ReallocateMemory((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define TOVAN_FREE(label, ptr) FreeMemory((ptr), (label))

// Labelled construction and destruction of engine objects.
//   Foo* foo = TOVAN_NEW(Foo, kMemDefault)(args...);
//   TOVAN_DELETE(foo, kMemDefault);
#define TOVAN_NEW(Type, label) new (AllocateMemoryLabelFirst(sizeof(Type), (label), alignof(Type) > 16 ? alignof(Type) : 16, __FILE__, __LINE__)) Type
#define TOVAN_NEW_ALIGNED(Type, label, align) new (AllocateMemoryLabelFirst(sizeof(Type), (label), (align), __FILE__, __LINE__)) Type
#define TOVAN_DELETE(ptr, label) DeleteWithLabel((ptr), (label))

template<class T>
inline void DeleteWithLabel(T* ptr, MemLabelIdentifier label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    FreeMemory(const_cast<void*>(static_cast<const void*>(ptr)), label);
}
