#pragma once
// The command buffers attached to the render events of one camera (25 events) or one light (6).
// Each event keeps its buffers in the order they were added, each with a 32-bit mask; rendering
// code executes an event's buffers whose mask shares a bit with the mask it passes, and after
// the camera's frame releases what every buffer acquired. Every entry holds one reference on its
// buffer. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class RenderingCommandBuffer;
class RenderNodeQueue;
struct ShaderPassContext;

const int32_t kCameraRenderEventCount = 25;
const int32_t kLightRenderEventCount = 6;

class RenderEventsContext
{
public:
    explicit RenderEventsContext(int32_t eventCount);
    // Drops every entry's reference.
    ~RenderEventsContext();
    RenderEventsContext(const RenderEventsContext&) = delete;
    RenderEventsContext& operator=(const RenderEventsContext&) = delete;

    static RenderEventsContext* Create(int32_t eventCount);
    static void Destroy(RenderEventsContext* context);

    int32_t GetEventCount() const { return m_EventCount; }
    // Events outside the context's range are refused with a logged error, the lists untouched.
    bool IsValidEvent(int32_t event, const char* operation) const;

    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask);
    // Every entry of that buffer in the event, one reference dropped per entry.
    void RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    // The event's buffers in order; null for an event outside the range.
    const dynamic_array<RenderingCommandBuffer*>* GetCommandBuffers(int32_t event) const;
    int32_t GetCommandBufferCount(int32_t event) const;
    // Over all events.
    int32_t GetCommandBufferCount() const;

    void ExecuteCommandBuffers(int32_t event, int32_t mask, ShaderPassContext& context, RenderNodeQueue& queue);
    void ReleaseAfterExecution();

    // This context takes the source's buffers (same order and masks, one reference each); the
    // source keeps private copies of them, so that the other holders of the source stop seeing
    // what scripts record into the buffers they know.
    void CopyFrom(RenderEventsContext& source);
    // Holds copies of the source's buffers; the source keeps its own.
    void CloneFrom(const RenderEventsContext& source);

private:
    static const int32_t kMaxEvents = kCameraRenderEventCount;
    int32_t m_EventCount;
    dynamic_array<RenderingCommandBuffer*> m_Buffers[kMaxEvents];
    dynamic_array<int32_t> m_Masks[kMaxEvents];
};
