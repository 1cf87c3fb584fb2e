/*
 * Thin start-up and shutdown hooks that forward to the Meta pass and light falloff code.
 */
#include "Runtime/GI/Enlighten/EnlightenWiring.h"
#include "Runtime/GI/Enlighten/Inputs/GIAlbedoRenderer.h"
#include "Runtime/GI/Enlighten/Inputs/GILightFalloff.h"

void InstallEnlightenWiring()
{
    InitializeMetaPassPropertyNames();
}

void RemoveEnlightenWiring()
{
    ReleaseGILightFalloffTable();
}
