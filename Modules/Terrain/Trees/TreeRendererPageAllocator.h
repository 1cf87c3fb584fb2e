#pragma once
// Storage for a tree renderer's instance renderers: objects placed back to back (at least 4-byte
// aligned, more when the type asks) in pages of at least 8192 bytes, never freed one by one.
// Release runs every placed object's destructor and frees the pages. Main thread only.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include "Runtime/Core/Containers/DynamicArray.h"

class BaseRenderer;

class TreeRendererPageAllocator
{
public:
    static constexpr size_t kPageSize = 8192;

    TreeRendererPageAllocator();
    ~TreeRendererPageAllocator() { Release(); }
    TreeRendererPageAllocator(const TreeRendererPageAllocator&) = delete;
    TreeRendererPageAllocator& operator=(const TreeRendererPageAllocator&) = delete;

    // A renderer built in place; null when no memory could be had.
    template<class T, class... Args>
    T* Construct(Args&&... args)
    {
        void* memory = Allocate(sizeof(T), alignof(T) > 4 ? alignof(T) : 4);
        if (memory == nullptr)
            return nullptr;
        T* object = new (memory) T(std::forward<Args>(args)...);
        m_Objects.push_back(object);
        return object;
    }
    void Release();
    size_t GetObjectCount() const { return m_Objects.size(); }
    size_t GetPageCount() const { return m_Pages.size(); }

private:
    struct Page
    {
        uint8_t* memory;
        size_t size;
    };
    void* Allocate(size_t size, size_t alignment);

    dynamic_array<Page> m_Pages;
    dynamic_array<BaseRenderer*> m_Objects;
    size_t m_Top;
};
