/*
 * Copies and releases a block of light records and keeps the references to their shared data
 * balanced: copying takes one for each record with a light, and releasing drops it.
 */
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Light/SharedLightData.h"

void ActiveLights::CopyFrom(const ActiveLights& source)
{
    // Storage that is too small is freed before the new is reserved, so no old records are moved
    // over.
    if (lights.capacity() < source.lights.size())
    {
        lights.clear_dealloc();
        lights.reserve(source.lights.size());
    }
    lights.assign(source.lights.begin(), source.lights.end());
    // The assignment duplicates raw pointers, which takes no reference by itself.
    for (ActiveLight& light : lights)
    {
        if (light.light != nullptr)
            light.light->AddRef();
    }
    hasMainLight = source.hasMainLight;
    numDirLights = source.numDirLights;
    numSpotLights = source.numSpotLights;
    numPointLights = source.numPointLights;
    numOffScreenSpotLights = source.numOffScreenSpotLights;
    numOffScreenPointLights = source.numOffScreenPointLights;
    hasDirShadowLights = source.hasDirShadowLights;
    hasDirLightmappedBit = source.hasDirLightmappedBit;
    hasLocalLightmappedBit = source.hasLocalLightmappedBit;
}

void ActiveLights::Release()
{
    for (ActiveLight& light : lights)
    {
        if (light.light != nullptr)
            light.light->Release();
        light.light = nullptr;
    }
    lights.clear_dealloc();
}
