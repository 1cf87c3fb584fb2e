// The per-event command-buffer lists of cameras and lights, and the hooks through which the
// camera and light components own theirs.
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// The lists are fixed arrays of 25, so the count is clamped to stay inside them: -3 becomes 0 and
// 30 becomes 25. A context with 6 events leaves the other lists empty.
RenderEventsContext::RenderEventsContext(int32_t eventCount)
    : m_EventCount(eventCount < 0 ? 0 : (eventCount > kMaxEvents ? kMaxEvents : eventCount))
{
}

RenderEventsContext::~RenderEventsContext()
{
    RemoveAllCommandBuffers();
}

RenderEventsContext* RenderEventsContext::Create(int32_t eventCount)
{
    return TOVAN_NEW(RenderEventsContext, kMemRenderer)(eventCount);
}

void RenderEventsContext::Destroy(RenderEventsContext* context)
{
    if (context != nullptr)
        TOVAN_DELETE(context, kMemRenderer);
}

// The operation name only goes into the message. With 6 events, event 6 is refused as outside 0 to
// 5, and a context without events refuses every index.
bool RenderEventsContext::IsValidEvent(int32_t event, const char* operation) const
{
    if (event >= 0 && event < m_EventCount)
        return true;
    ErrorStringFormat("%s: render event %d is outside 0 to %d", operation, event, m_EventCount - 1);
    return false;
}

void RenderEventsContext::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    if (buffer == nullptr || !IsValidEvent(event, "AddCommandBuffer"))
        return;
    // The reference belongs to the entry, so adding one buffer twice takes two. Both lists grow
    // together because a mask is found by its buffer's position.
    buffer->Retain();
    m_Buffers[event].push_back(buffer);
    m_Masks[event].push_back(mask);
}

void RenderEventsContext::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (!IsValidEvent(event, "RemoveCommandBuffer"))
        return;
    // Compacts both lists in place with one write position, which keeps the order and the pairing
    // of masks. Removing A from A, B, A, C leaves B, C with kept at 2, and two references are
    // dropped. Null is never stored, so passing it removes nothing and releases nothing.
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    dynamic_array<int32_t>& masks = m_Masks[event];
    size_t kept = 0;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if (buffers[i] == buffer)
            continue;
        buffers[kept] = buffers[i];
        masks[kept] = masks[i];
        ++kept;
    }
    const size_t removed = buffers.size() - kept;
    buffers.resize_uninitialized(kept);
    masks.resize_uninitialized(kept);
    // References last: the final one may destroy the buffer.
    for (size_t i = 0; i < removed; ++i)
        buffer->Release();
}

void RenderEventsContext::RemoveCommandBuffers(int32_t event)
{
    if (!IsValidEvent(event, "RemoveCommandBuffers"))
        return;
    // The entries move to a local list first, so the event is already empty when a release
    // destroys a buffer.
    dynamic_array<RenderingCommandBuffer*> buffers(kMemTempAlloc);
    buffers.swap(m_Buffers[event]);
    m_Buffers[event].clear_dealloc();
    m_Masks[event].clear_dealloc();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
}

void RenderEventsContext::RemoveAllCommandBuffers()
{
    for (int32_t event = 0; event < m_EventCount; ++event)
        RemoveCommandBuffers(event);
}

const dynamic_array<RenderingCommandBuffer*>* RenderEventsContext::GetCommandBuffers(int32_t event) const
{
    return IsValidEvent(event, "GetCommandBuffers") ? &m_Buffers[event] : nullptr;
}

int32_t RenderEventsContext::GetCommandBufferCount(int32_t event) const
{
    return IsValidEvent(event, "GetCommandBufferCount") ? int32_t(m_Buffers[event].size()) : 0;
}

int32_t RenderEventsContext::GetCommandBufferCount() const
{
    int32_t count = 0;
    for (int32_t event = 0; event < m_EventCount; ++event)
        count += int32_t(m_Buffers[event].size());
    return count;
}

void RenderEventsContext::ExecuteCommandBuffers(int32_t event, int32_t mask, ShaderPassContext& context, RenderNodeQueue& queue)
{
    if (!IsValidEvent(event, "ExecuteCommandBuffers"))
        return;
    // Runs in the order of adding. A buffer with mask 5 runs for mask 4, since 5 & 4 is 4, but not
    // for mask 2; a zero on either side selects nothing.
    const dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    for (size_t i = 0; i < buffers.size(); ++i)
        if ((m_Masks[event][i] & mask) != 0)
            buffers[i]->Execute(context, queue, 0, nullptr);
}

void RenderEventsContext::ReleaseAfterExecution()
{
    // Ignores the masks, so buffers that were skipped get the call too, and a buffer with two
    // entries gets it twice.
    for (int32_t event = 0; event < m_EventCount; ++event)
        for (RenderingCommandBuffer* buffer : m_Buffers[event])
            buffer->ReleaseAfterExecution();
}

void RenderEventsContext::CopyFrom(RenderEventsContext& source)
{
    // Must come before the count is replaced: going from 25 events to 6 first would leave the
    // references of events 6 to 24 undropped.
    RemoveAllCommandBuffers();
    m_EventCount = source.m_EventCount;
    for (int32_t event = 0; event < m_EventCount; ++event)
    {
        // The source's references move here with its pointers; the source holds new copies.
        m_Buffers[event] = source.m_Buffers[event];
        m_Masks[event] = source.m_Masks[event];
        for (RenderingCommandBuffer*& held : source.m_Buffers[event])
            held = RenderingCommandBuffer::CreateCopy(*held);
    }
}

void RenderEventsContext::CloneFrom(const RenderEventsContext& source)
{
    RemoveAllCommandBuffers();
    m_EventCount = source.m_EventCount;
    for (int32_t event = 0; event < m_EventCount; ++event)
    {
        // This copies bare pointers without taking references. The loop below replaces each one
        // with a new copy, so the source's counts stay as they were, and a buffer entered twice
        // becomes two separate copies.
        m_Buffers[event] = source.m_Buffers[event];
        m_Masks[event] = source.m_Masks[event];
        for (RenderingCommandBuffer*& held : m_Buffers[event])
            held = RenderingCommandBuffer::CreateCopy(*held);
    }
}

