#include "Runtime/GI/Enlighten/EnlightenWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GI/Enlighten/Inputs/GILightFalloff.h"
#include "Runtime/Graphics/Light/LightHooks.h"

void InstallEnlightenWiring()
{
    InstallHook(GetLightHooks().environment.defaultFalloffTable, &AcquireLightFalloffTable);
    InitializeMetaPassPropertyNames();
}

void RemoveEnlightenWiring()
{
    ClearHook(GetLightHooks().environment.defaultFalloffTable);
    ReleaseGILightFalloffTable();
}
