#pragma once
// What the skybox needs of the VR device above this library.
#include <cstdint>
#include "Runtime/Objects/ObjectDefines.h"

class Material;
struct SphericalHarmonicsL2;

struct EnvironmentHooks
{
    // The VR device interface's skybox query; unset: there is no such interface. A stereo camera
    // gets the stereo skybox placement when the query answers false.
    bool (*vrSkyboxQuery)() = nullptr;
};
EnvironmentHooks& GetEnvironmentHooks();
