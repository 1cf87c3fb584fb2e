#include "Runtime/Camera/HalosAndFlares/HalosAndFlaresWiring.h"
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Camera/HalosAndFlares/FlareManager.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Camera/HalosAndFlares/LensFlare.h"
#include "Runtime/Camera/HalosAndFlares/LensFlareBindings.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/Light/LightHooks.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
int32_t AddLightHalo()
{
    HaloManager* manager = GetHaloManager();
    return manager != nullptr ? manager->Add() : 0;
}

void UpdateLightHalo(int32_t handle, Transform& transform, uint32_t packedColor, uint32_t layerMask, Light&, float size)
{
    if (HaloManager* manager = GetHaloManager())
        manager->Update(handle, &transform, ColorRGBA32::FromUInt32(packedColor), layerMask, size);
}

void DeleteLightHalo(int32_t handle)
{
    if (HaloManager* manager = GetHaloManager())
        manager->Remove(handle);
}

bool IsLiveFlare(InstanceID flare)
{
    PPtr<Flare> pointer;
    pointer.SetInstanceID(flare);
    return flare != kInstanceIDNone && pointer.Get() != nullptr;
}

int32_t AddLightFlare()
{
    return FlareManager::Get().AddFlare();
}

void UpdateLightFlare(int32_t handle, InstanceID flare, Transform& transform, bool directional, const ColorRGBAf& color, float brightness,
                      float fadeSpeed, uint32_t visibleLayers, uint32_t ignoredLayers)
{
    FlareManager::Get().UpdateFlareByID(handle, flare, &transform, directional, color, brightness, fadeSpeed, visibleLayers, ignoredLayers);
}

void DeleteLightFlare(int32_t handle)
{
    if (FlareManager* manager = FlareManager::GetIfExists())
        manager->RemoveFlare(handle);
}
}

void InstallHalosAndFlaresWiring()
{
    LightHooks& light = GetLightHooks();
    InstallHook(light.halo.addHalo, &AddLightHalo);
    InstallHook(light.halo.updateHalo, &UpdateLightHalo);
    InstallHook(light.halo.deleteHalo, &DeleteLightHalo);
    InstallHook(light.flare.isLiveFlare, &IsLiveFlare);
    InstallHook(light.flare.addFlare, &AddLightFlare);
    InstallHook(light.flare.updateFlare, &UpdateLightFlare);
    InstallHook(light.flare.deleteFlare, &DeleteLightFlare);
    AddBindingBlockRegistration(&RegisterLensFlareBindings);
}

void RemoveHalosAndFlaresWiring()
{
    FlareManager::Destroy();
    RemoveBindingBlockRegistration(&RegisterLensFlareBindings);
    LightHooks& light = GetLightHooks();
    ClearHook(light.flare.deleteFlare);
    ClearHook(light.flare.updateFlare);
    ClearHook(light.flare.addFlare);
    ClearHook(light.flare.isLiveFlare);
    ClearHook(light.halo.deleteHalo);
    ClearHook(light.halo.updateHalo);
    ClearHook(light.halo.addHalo);
}
