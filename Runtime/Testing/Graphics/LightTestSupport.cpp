#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace lighttest
{
namespace
{
LightFakes s_LightFakes;

void* CreateFakeEvents(int32_t count)
{
    EXPECT_EQ(count, kLightEventCount);
    ++s_LightFakes.eventContexts;
    return new FakeRenderEvents();
}

void* CopyFakeEvents(void* from)
{
    ++s_LightFakes.eventContexts;
    return new FakeRenderEvents(*static_cast<FakeRenderEvents*>(from));
}

void* CloneFakeEvents(const void* from)
{
    ++s_LightFakes.eventContexts;
    return new FakeRenderEvents(*static_cast<const FakeRenderEvents*>(from));
}

void DestroyFakeEvents(void* context)
{
    --s_LightFakes.eventContexts;
    delete static_cast<FakeRenderEvents*>(context);
}

void AddFakeBuffer(void* context, int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    FakeRenderEvents& events = *static_cast<FakeRenderEvents*>(context);
    events.buffers[event].push_back(buffer);
    events.masks[event].push_back(mask);
}

void RemoveFakeBuffers(void* context, int32_t event)
{
    FakeRenderEvents& events = *static_cast<FakeRenderEvents*>(context);
    events.buffers[event].clear();
    events.masks[event].clear();
}

void RemoveAllFakeBuffers(void* context)
{
    for (int32_t event = 0; event < kLightEventCount; ++event)
        RemoveFakeBuffers(context, event);
}

int32_t CountFakeBuffers(void* context, int32_t event)
{
    return int32_t(static_cast<FakeRenderEvents*>(context)->buffers[event].size());
}

int32_t AddFakeHalo()
{
    s_LightFakes.addedHalos.push_back(s_LightFakes.nextHalo);
    return s_LightFakes.nextHalo++;
}

void UpdateFakeHalo(int32_t handle, Transform&, uint32_t color, uint32_t layerMask, Light&, float size)
{
    s_LightFakes.haloUpdates.push_back({handle, color, layerMask, size});
}

void DeleteFakeHalo(int32_t handle) { s_LightFakes.deletedHalos.push_back(handle); }
bool IsFakeFlare(InstanceID flare) { return flare != kInstanceIDNone && flare == s_LightFakes.liveFlare; }

int32_t AddFakeFlare()
{
    s_LightFakes.addedFlares.push_back(s_LightFakes.nextFlare);
    return s_LightFakes.nextFlare++;
}

void DeleteFakeFlare(int32_t handle) { s_LightFakes.deletedFlares.push_back(handle); }
// The flare side fills its whole table; where the flare is drawn is not what these tests check.
void UpdateFakeFlare(int32_t, InstanceID, Transform&, bool, const ColorRGBAf&, float, float, uint32_t, uint32_t) {}

SharedFalloffTable* FakeGIDefault()
{
    if (s_LightFakes.giDefault == nullptr)
        return nullptr;
    s_LightFakes.giDefault->AddRef();
    return s_LightFakes.giDefault;
}

// A stand-in of the light manager's set keyed by the first sample.
SharedFalloffTable* FakeSharedTable(const float* samples)
{
    ++s_LightFakes.sharedTableRequests;
    SharedFalloffTable*& table = s_LightFakes.sharedTables[int32_t(samples[0] * 1000.0f)];
    if (table == nullptr)
        table = SharedFalloffTable::Create(samples);
    table->AddRef();
    return table;
}
}

LightFakes& Fakes() { return s_LightFakes; }

void LightTest::SetUp()
{
    CameraTest::SetUp();
    s_LightFakes = LightFakes();
    LightHooks& hooks = GetLightHooks();
    hooks.events = {&CreateFakeEvents, &CopyFakeEvents, &DestroyFakeEvents, &AddFakeBuffer, nullptr, &RemoveFakeBuffers, &RemoveAllFakeBuffers, &CountFakeBuffers, &CloneFakeEvents};
    hooks.halo = {&AddFakeHalo, &UpdateFakeHalo, &DeleteFakeHalo};
    hooks.flare.isLiveFlare = &IsFakeFlare;
    hooks.flare.addFlare = &AddFakeFlare;
    hooks.flare.updateFlare = &UpdateFakeFlare;
    hooks.flare.deleteFlare = &DeleteFakeFlare;
    hooks.manager.getSharedFalloffTable = &FakeSharedTable;
}

void LightTest::UseGIRuntime()
{
    const float zeros[kLightFalloffSampleCount] = {};
    s_LightFakes.giDefault = SharedFalloffTable::Create(zeros);
    GetLightHooks().environment.defaultFalloffTable = &FakeGIDefault;
}

void LightTest::InstallGraphicsSettings()
{
    settings = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, settings);
}

void LightTest::TearDown()
{
    CameraTest::TearDown();
    if (settings != nullptr)
    {
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroySingleObject(settings);
        settings = nullptr;
    }
    ClearHooks(GetLightHooks());
    for (auto& entry : s_LightFakes.sharedTables)
        entry.second->Release();
    if (s_LightFakes.giDefault != nullptr)
        s_LightFakes.giDefault->Release();
    EXPECT_EQ(s_LightFakes.eventContexts, 0) << "every record's command-buffer lists are destroyed";
    s_LightFakes = LightFakes();
}

Light* LightTest::NewLight(bool active)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Light");
    go->AppendComponent(NewObject<Transform>());
    Light* light = NewObject<Light>();
    light->Reset();
    go->AppendComponent(light);
    objects.push_back(go);
    if (active)
        go->Activate();
    return light;
}
}
