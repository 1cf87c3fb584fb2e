#pragma once
// What the render settings and the skybox need of code that is not part of the program yet or
// sits above this library. Unset hooks do nothing: no realtime global illumination, a cleared
// skybox probe.
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"

class Material;
struct SphericalHarmonicsL2;

struct EnvironmentHooks
{
    // Whether a realtime global illumination runtime exists, and its environment update.
    bool (*isRealtimeGIAvailable)() = nullptr;
    void (*updateRealtimeGIEnvironment)() = nullptr;
    // The VR device interface's skybox query; unset: there is no such interface. A stereo camera
    // gets the stereo skybox placement when the query answers false.
    bool (*vrSkyboxQuery)() = nullptr;
};
EnvironmentHooks& GetEnvironmentHooks();
