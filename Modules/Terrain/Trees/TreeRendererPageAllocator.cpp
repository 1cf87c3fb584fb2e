/*
 * Bump allocation: a request takes the next aligned bytes of the newest page or opens another, and
 * Release destroys the objects before freeing their pages.
 */
#include "Modules/Terrain/Trees/TreeRendererPageAllocator.h"
#include <algorithm>
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"

TreeRendererPageAllocator::TreeRendererPageAllocator() : m_Pages(kMemTerrain), m_Objects(kMemTerrain), m_Top(0) {}

void* TreeRendererPageAllocator::Allocate(size_t size, size_t alignment)
{
    // Rounds up, for power-of-two alignments: a top of 20 with alignment 8 gives 24.
    size_t top = (m_Top + alignment - 1) & ~(alignment - 1);
    if (m_Pages.empty() || top + size > m_Pages.back().size)
    {
        // A request above kPageSize gets a page of exactly its size.
        const size_t pageSize = std::max(size, kPageSize);
        uint8_t* memory = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTerrain, pageSize, 16));
        // m_Top is still unchanged, so the current page stays usable.
        if (memory == nullptr)
            return nullptr;
        m_Pages.push_back(Page{memory, pageSize});
        top = 0;
    }
    m_Top = top + size;
    return m_Pages.back().memory + top;
}

void TreeRendererPageAllocator::Release()
{
    // The renderers' destructors only: their storage is the pages'.
    for (BaseRenderer* object : m_Objects)
        object->~BaseRenderer();
    m_Objects.clear();
    for (const Page& page : m_Pages)
        TOVAN_FREE(kMemTerrain, page.memory);
    m_Pages.clear();
    m_Top = 0;
}
