// WorldToScreenPoint on an implicit camera against the same work written plainly: the view from
// the transform's position and rotation, one product with a projection built once, the projection
// of the point and its distance. A per-call rebuild or inversion on our side shows as the ratio.
#include <benchmark/benchmark.h>
#include <cmath>
#include "bench/BenchRatioReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Must stay a power of two: the loops wrap their index with a mask of kPointCount - 1.
const int kPointCount = 1024;
const Vector3f kCameraPosition(1.0f, 2.0f, -10.0f);

// Fixed screen size, so the result does not depend on a display. The plain version repeats the
// same 1920 x 1080 and has to be changed along with it.
class BenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1920; }
    int GetHeight() const override { return 1080; }
};

Vector3f s_Points[kPointCount];
Quaternionf s_Rotation;

// Builds the device, screen manager, camera and points on the first call and returns the same
// camera afterwards. It also fills s_Rotation and s_Points, so both benchmarks must call it before
// using them.
Camera* MakeCamera()
{
    static Camera* camera = nullptr;
    if (camera != nullptr)
        return camera;
    testclasses::EnsureObjectModel();
    CreateGraphicsCapsInstance();
    GfxDevice* device = TOVAN_NEW(NullGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    // The factory has to be registered before CreateScreenManager, which gets its BenchScreen
    // through it.
    SetScreenManagerFactory({[]() -> ScreenManager* { return new BenchScreen(); }, [](ScreenManager* s) { delete s; }});
    (void)CreateScreenManager();
    GameObject* go = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    go->AppendComponent(transform);
    camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);
    go->Activate();
    s_Rotation = EulerToQuaternion(Vector3f(0.1f, 0.3f, 0.0f), kOrderXYZ);
    transform->SetPositionAndRotation(kCameraPosition, s_Rotation);
    // The three periods share no factor, so no point repeats within the 1024. Point 20 is (-5, 1,
    // 21).
    for (int i = 0; i < kPointCount; ++i)
        s_Points[i] = Vector3f(float(i % 17) - 8.0f, float(i % 13) - 6.0f, float(i % 29) + 1.0f);
    return camera;
}

void BM_CameraWorldToScreenPoint(benchmark::State& state)
{
    Camera* camera = MakeCamera();
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(camera->WorldToScreenPoint(s_Points[i]));
        // Steps through the points and goes from 1023 back to 0 without a division.
        i = (i + 1) & (kPointCount - 1);
    }
}

void BM_PlainWorldToScreenPoint(benchmark::State& state)
{
    Camera* camera = MakeCamera();
    Matrix4x4f projection;
    // Built once outside the timed loop, whereas the view below is rebuilt for every point.
    projection.SetPerspective(60.0f, camera->GetAspect(), 0.3f, 1000.0f);
    const float width = 1920.0f, height = 1080.0f;
    int i = 0;
    for (auto _ : state)
    {
        Matrix4x4f view, cameraToWorld, worldToClip;
        view.SetTRInverse(kCameraPosition, s_Rotation);
        // Negating the third row flips z: points ahead of the camera have positive z in its own
        // space, and the projection expects them at negative z.
        for (int c = 0; c < 4; ++c)
            view.Get(2, c) = -view.Get(2, c);
        cameraToWorld.SetTR(kCameraPosition, s_Rotation);
        MultiplyMatrices4x4(projection, view, worldToClip);
        const Vector3f& p = s_Points[i];
        // Only the fourth row is needed for w, so it is worked out first and decides whether the
        // division can be done.
        const float w = worldToClip.Get(3, 0) * p.x + worldToClip.Get(3, 1) * p.y + worldToClip.Get(3, 2) * p.z + worldToClip.Get(3, 3);
        Vector3f out(0.0f, 0.0f, 0.0f);
        // A point level with the camera has w near zero. Its result then stays (0, 0, 0) instead
        // of becoming infinite.
        if (std::fabs(w) > 1e-7f)
        {
            const float x = worldToClip.Get(0, 0) * p.x + worldToClip.Get(0, 1) * p.y + worldToClip.Get(0, 2) * p.z + worldToClip.Get(0, 3);
            const float y = worldToClip.Get(1, 0) * p.x + worldToClip.Get(1, 1) * p.y + worldToClip.Get(1, 2) * p.z + worldToClip.Get(1, 3);
            // Maps -1..1 to pixels. An x / w of 0.5 gives 1.5 * 1920 * 0.5 = 1440, and a y / w of
            // 0 gives 540.
            out.x = (x / w + 1.0f) * width * 0.5f;
            out.y = (y / w + 1.0f) * height * 0.5f;
            // The third column of the camera-to-world matrix is the camera's forward axis. The dot
            // product therefore gives distance along the view direction in world units, not a
            // depth-buffer value.
            const Vector3f forward(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
            out.z = Dot(p - kCameraPosition, forward);
        }
        benchmark::DoNotOptimize(out);
        i = (i + 1) & (kPointCount - 1);
    }
}
}

// Registered without real time or arguments, so the names carry no suffix and main looks them up
// as they are.
BENCHMARK(BM_CameraWorldToScreenPoint);
BENCHMARK(BM_PlainWorldToScreenPoint);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The goal allows the camera call up to three times the time of the plain version.
    reporter.TimeRatio("BM_CameraWorldToScreenPoint", "BM_PlainWorldToScreenPoint", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
