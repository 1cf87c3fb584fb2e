/*
 * Builds the environment a probe test runs in and takes it down again. SetUp adds to the base
 * fixture in dependency order: quality switch, render manager, render settings, then the two probe
 * managers, with the reflection probe manager reading its frame number from a counter the test
 * moves. Objects from NewProbe and NewVolume are remembered in a list, and TearDown destroys them
 * before the managers.
 */
#include "Runtime/Camera/Probes/Tests/ProbeTestSupport.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/QualitySettings.h"

namespace probetest
{
namespace
{
// At file scope because the manager is handed a plain function, which has no fixture to read from.
int32_t s_Frame = 0;
int32_t TestFrame() { return s_Frame; }
}

void ProbeTest::SetUp()
{
    CameraRenderTest::SetUp();
    quality->SetRealtimeReflectionProbes(true);
    // The cube faces are copied out of their face-sized renders.
    NewShader("Hidden/BlitCopy", 1);
    // Remembered so that TearDown destroys only a render manager made here and leaves one that
    // already existed.
    madeRenderManager = GetRenderManagerPtr() == nullptr;
    if (madeRenderManager)
        RenderManager::Create();
    renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    SetManagerInContext(kRenderSettingsSlot, renderSettings);
    ReflectionProbes::Create();
    LightProbeProxyVolumeManager::Create();
    s_Frame = 0;
    Probes().SetFrameCounter(&TestFrame);
}

void ProbeTest::TearDown()
{
    // The probes and volumes go while both managers and the render settings still exist.
    for (GameObject* go : objects)
        DestroyGameObjectHierarchy(*go);
    objects.clear();
    LightProbeProxyVolumeManager::Destroy();
    ReflectionProbes::Destroy();
    // The slot is emptied before the object is destroyed, so the context never holds a dangling
    // pointer.
    SetManagerInContext(kRenderSettingsSlot, nullptr);
    DestroySingleObject(renderSettings);
    GetRenderManager().SetCurrentCameraOnly(nullptr);
    if (madeRenderManager)
        RenderManager::Destroy();
    CameraRenderTest::TearDown();
}

ReflectionProbe* ProbeTest::NewProbe(const Vector3f& position, const Vector3f& boxSize, bool active)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Probe");
    Transform* transform = NewObject<Transform>();
    go->AppendComponent(transform);
    ReflectionProbe* probe = NewObject<ReflectionProbe>();
    probe->Reset();
    probe->SetBoxSize(boxSize);
    go->AppendComponent(probe);
    // Set once the transform is attached and before activation, so the probe becomes active with
    // its final box and position.
    transform->SetPosition(position);
    objects.push_back(go);
    if (active)
        go->Activate();
    return probe;
}

LightProbeProxyVolume* ProbeTest::NewVolume(const Vector3f& position, bool active)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Volume");
    Transform* transform = NewObject<Transform>();
    go->AppendComponent(transform);
    LightProbeProxyVolume* volume = NewObject<LightProbeProxyVolume>();
    volume->Reset();
    go->AppendComponent(volume);
    transform->SetPosition(position);
    objects.push_back(go);
    if (active)
        go->Activate();
    return volume;
}

ReflectionProbes& ProbeTest::Probes()
{
    return *GetReflectionProbesPtr();
}

void ProbeTest::SetFrame(int32_t frame)
{
    s_Frame = frame;
}

// The counter moves before Update, so the manager's work sees the new frame number.
void ProbeTest::RunFrame(int32_t frame)
{
    SetFrame(frame);
    Probes().Update();
}

Transform& ProbeTest::TransformOf(Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}
}
