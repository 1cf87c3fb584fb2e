#include "Runtime/GI/Enlighten/EnlightenWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GI/Enlighten/Inputs/GILightFalloff.h"
#include "Runtime/Camera/CameraRealtimeGIHooks.h"

void InstallEnlightenWiring()
{
    InstallHook(GetCameraRealtimeGIHooks().defaultFalloffTable, &AcquireLightFalloffTable);
    InitializeMetaPassPropertyNames();
}

void RemoveEnlightenWiring()
{
    ClearHook(GetCameraRealtimeGIHooks().defaultFalloffTable);
    ReleaseGILightFalloffTable();
}
