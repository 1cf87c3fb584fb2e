#pragma once
// What filling a camera's culling parameters needs of the scene code: the culling mask of the
// scene a camera is bound to. Unset: cameras see every scene (the default mask).
#include <cstdint>

class Camera;

struct CullingParametersHooks
{
    // True with the mask when the camera is bound to a scene.
    bool (*cameraSceneCullingMask)(const Camera& camera, uint64_t& mask) = nullptr;
};
CullingParametersHooks& GetCullingParametersHooks();
