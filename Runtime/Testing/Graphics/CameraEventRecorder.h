#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class Camera;
class RecordingGfxDevice;
class RenderingCommandBuffer;

namespace cameratest
{
// Sees which of a camera's events run, in order, through the camera's own command buffers: every
// event gets a buffer that sets a depth bias carrying the event's number, and the recording
// device's answer turns that back into the number.
class CameraEventRecorder
{
public:
    CameraEventRecorder(Camera& camera, RecordingGfxDevice& device, std::function<void(int32_t event)> onEvent);
    ~CameraEventRecorder();
    CameraEventRecorder(const CameraEventRecorder&) = delete;
    CameraEventRecorder& operator=(const CameraEventRecorder&) = delete;

private:
    Camera& m_Camera;
    RecordingGfxDevice& m_Device;
    std::vector<RenderingCommandBuffer*> m_Buffers;
};
}
