/*
 * Shares one query pointer between threads, published with release order and read with acquire.
 */
#include "Runtime/GfxDeviceShared/RendererType.h"
#include <atomic>

namespace
{
std::atomic<RendererTypeQuery> s_Query{nullptr};
}

void SetRendererTypeQuery(RendererTypeQuery query)
{
    s_Query.store(query, std::memory_order_release);
}

int32_t GetCurrentRendererType()
{
    // Loaded once, so a concurrent reset cannot make it null between test and call.
    RendererTypeQuery query = s_Query.load(std::memory_order_acquire);
    return query ? query() : kGfxRendererNull;
}
