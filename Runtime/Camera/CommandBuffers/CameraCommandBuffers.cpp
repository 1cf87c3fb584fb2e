// The native sides of the camera and light command-buffer script calls.
#include "Runtime/Camera/CommandBuffers/CameraCommandBuffers.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"

namespace
{
// Replaces the contents of the list with the buffers of one event, adding a reference for each
// entry. The operation name goes to the event check, so that it can tell the camera call from the
// light call.
void CopyOutWithReferences(const RenderEventsContext* context, int32_t event, const char* operation, dynamic_array<RenderingCommandBuffer*>& out)
{
    // Cleared before the checks, so a refused event or an absent context leaves an empty list and
    // not the caller's old entries.
    out.clear();
    if (context == nullptr || !context->IsValidEvent(event, operation))
        return;
    // The list pointer is followed without a test, which relies on the event having passed the
    // check above.
    for (RenderingCommandBuffer* buffer : *context->GetCommandBuffers(event))
    {
        // Counted per entry: a buffer listed twice gains two references, and the caller owes two
        // releases.
        buffer->Retain();
        out.push_back(buffer);
    }
}
}

// The cast does no check, so whatever is stored as the camera's render events must be a
// RenderEventsContext.
RenderEventsContext* GetCameraRenderEvents(const Camera& camera)
{
    return static_cast<RenderEventsContext*>(camera.GetRenderEvents());
}

RenderEventsContext* GetLightRenderEvents(const SharedLightData& light)
{
    return static_cast<RenderEventsContext*>(light.m_RenderEvents);
}

void CameraAddCommandBuffer(Camera& camera, int32_t event, RenderingCommandBuffer* buffer)
{
    // Refused before the context is looked up, so the error appears even for a camera that has no
    // context.
    if (buffer == nullptr)
    {
        ErrorStringObject("null CommandBuffer passed to Camera.AddCommandBuffer", camera.GetInstanceID());
        return;
    }
    // Without a context the call does nothing and reports nothing.
    if (RenderEventsContext* context = GetCameraRenderEvents(camera))
        context->AddCommandBuffer(event, buffer, -1);
}

void CameraRemoveCommandBuffer(Camera& camera, int32_t event, RenderingCommandBuffer* buffer)
{
    if (RenderEventsContext* context = GetCameraRenderEvents(camera))
        context->RemoveCommandBuffer(event, buffer);
}

void CameraRemoveCommandBuffers(Camera& camera, int32_t event)
{
    if (RenderEventsContext* context = GetCameraRenderEvents(camera))
        context->RemoveCommandBuffers(event);
}

void CameraRemoveAllCommandBuffers(Camera& camera)
{
    if (RenderEventsContext* context = GetCameraRenderEvents(camera))
        context->RemoveAllCommandBuffers();
}

void CameraGetCommandBuffers(Camera& camera, int32_t event, dynamic_array<RenderingCommandBuffer*>& out)
{
    CopyOutWithReferences(GetCameraRenderEvents(camera), event, "Camera.GetCommandBuffers", out);
}

int32_t CameraGetCommandBufferCount(Camera& camera)
{
    // A camera without a context counts as having no buffers.
    const RenderEventsContext* context = GetCameraRenderEvents(camera);
    return context != nullptr ? context->GetCommandBufferCount() : 0;
}

void LightGetCommandBuffers(Light& light, int32_t event, dynamic_array<RenderingCommandBuffer*>& out)
{
    CopyOutWithReferences(GetLightRenderEvents(light.GetLightData()), event, "Light.GetCommandBuffers", out);
}

int32_t LightGetCommandBufferCount(Light& light)
{
    const RenderEventsContext* context = GetLightRenderEvents(light.GetLightData());
    return context != nullptr ? context->GetCommandBufferCount() : 0;
}
