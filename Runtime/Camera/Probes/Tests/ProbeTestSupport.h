#pragma once
// What the probe tests share: the camera render tests' environment (recording device, shaders,
// quality settings with realtime probes on) with render settings and a render manager, both probe
// managers made, a frame counter the test moves, and probes and volumes on their own game objects.
#include "Runtime/Camera/Probes/LightProbeProxyVolume.h"
#include "Runtime/Camera/Probes/ReflectionProbe.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"

class ReflectionProbes;
class RenderSettings;
class Renderer;

namespace probetest
{
class ProbeTest : public camerarendertest::CameraRenderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A reset probe at the position with the box size, on an active game object.
    ReflectionProbe* NewProbe(const Vector3f& position, const Vector3f& boxSize = Vector3f(10.0f, 10.0f, 10.0f), bool active = true);
    LightProbeProxyVolume* NewVolume(const Vector3f& position, bool active = true);
    ReflectionProbes& Probes();
    // Sets the frame count the probe manager reads.
    static void SetFrame(int32_t frame);
    // One frame of the manager's work at the given frame count.
    void RunFrame(int32_t frame);
    Transform& TransformOf(Component& component);

    RenderSettings* renderSettings = nullptr;
    bool madeRenderManager = false;
};
}
