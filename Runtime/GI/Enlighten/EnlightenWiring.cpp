#include "Runtime/GI/Enlighten/EnlightenWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GI/Enlighten/Inputs/GILightFalloff.h"
#include "Runtime/Camera/Light/LightHooks.h"

void InstallEnlightenWiring()
{
    InstallHook(GetLightHooks().defaultFalloffTable, &AcquireLightFalloffTable);
    InitializeMetaPassPropertyNames();
}

void RemoveEnlightenWiring()
{
    ClearHook(GetLightHooks().defaultFalloffTable);
    ReleaseGILightFalloffTable();
}
