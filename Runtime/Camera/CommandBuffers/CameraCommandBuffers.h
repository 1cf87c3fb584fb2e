#pragma once
// The command-buffer calls of cameras and lights as scripts make them: the native sides of the
// script entry points, over the render-event context each camera and light owns.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Camera;
class Light;
struct SharedLightData;
class RenderEventsContext;
class RenderingCommandBuffer;

// The contexts, null when the render-event hooks were not installed when the object was made.
RenderEventsContext* GetCameraRenderEvents(const Camera& camera);
RenderEventsContext* GetLightRenderEvents(const SharedLightData& light);

// Camera entry points: a refused event is logged and changes nothing.
void CameraAddCommandBuffer(Camera& camera, int32_t event, RenderingCommandBuffer* buffer);
void CameraRemoveCommandBuffer(Camera& camera, int32_t event, RenderingCommandBuffer* buffer);
void CameraRemoveCommandBuffers(Camera& camera, int32_t event);
void CameraRemoveAllCommandBuffers(Camera& camera);
// The event's buffers, each with one reference added for the caller (the script objects made
// for them); empty for an empty or refused event.
void CameraGetCommandBuffers(Camera& camera, int32_t event, dynamic_array<RenderingCommandBuffer*>& out);
int32_t CameraGetCommandBufferCount(Camera& camera);

// Light entry points that the light component does not provide itself.
void LightGetCommandBuffers(Light& light, int32_t event, dynamic_array<RenderingCommandBuffer*>& out);
int32_t LightGetCommandBufferCount(Light& light);
