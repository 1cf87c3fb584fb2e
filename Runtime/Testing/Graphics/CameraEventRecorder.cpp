/*
 * Ties a camera's render events to a callback through the device's depth-bias answer. Construction
 * appends one marked command buffer per event and then installs the answer; destruction undoes
 * both, so the camera and the device, held by reference, must outlive the recorder.
 */
#include "Runtime/Testing/Graphics/CameraEventRecorder.h"
#include "Runtime/Camera/CommandBuffers/CameraCommandBuffers.h"
#include "Runtime/Camera/CommandBuffers/RenderEventsContext.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"

namespace cameratest
{
namespace
{
// No engine code sets this slope: a depth bias with it comes from a recorder's buffer.
const float kRecorderSlope = -4096.0f;
}

CameraEventRecorder::CameraEventRecorder(Camera& camera, RecordingGfxDevice& device, std::function<void(int32_t event)> onEvent)
    : m_Camera(camera), m_Device(device)
{
    for (int32_t event = 0; event < kCameraRenderEventCount; ++event)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->SetGlobalDepthBias(float(event), kRecorderSlope);
        GetCameraRenderEvents(camera)->AddCommandBuffer(event, buffer, -1);
        m_Buffers.push_back(buffer);
    }
    // For event 3 the buffer carries a bias of 3.0f, which the cast turns back into 3; a bias with
    // another slope is ignored.
    device.answers.SetDepthBias = [onEvent](float bias, float slope) {
        if (slope == kRecorderSlope)
            onEvent(int32_t(bias));
    };
}

CameraEventRecorder::~CameraEventRecorder()
{
    m_Device.answers.SetDepthBias = nullptr;
    // The index is the event's number because the constructor pushed the buffers in event order.
    for (int32_t event = 0; event < int32_t(m_Buffers.size()); ++event)
    {
        GetCameraRenderEvents(m_Camera)->RemoveCommandBuffer(event, m_Buffers[size_t(event)]);
        m_Buffers[size_t(event)]->Release();
    }
}
}
