#pragma once
// Renderer scenes of one camera each: per-frame renderers drawn for a single camera go into that
// camera's scene instead of the global one, so that only that camera sees them. One process-wide
// map from camera instance id to an owned scene, which uses only its per-frame arrays.
// Main thread only.
#include <cstdint>
#include "Runtime/Graphics/Internal/InstanceIDHashMap.h"

class RendererScene;

class PerCameraRendererScenes
{
public:
    PerCameraRendererScenes();
    ~PerCameraRendererScenes();
    PerCameraRendererScenes(const PerCameraRendererScenes&) = delete;
    PerCameraRendererScenes& operator=(const PerCameraRendererScenes&) = delete;

    // The camera's scene, created empty when it has none. Camera id 0 means no camera: callers
    // use the global scene for it.
    RendererScene& GetOrCreate(int32_t cameraID);
    // Null when the camera has no scene.
    RendererScene* Find(int32_t cameraID);
    // Shrinks the camera's per-frame list to `count`; nothing when it has no scene.
    void ResizeScene(int32_t cameraID, uint32_t count);
    // Empties every scene's per-frame list, keeping the scenes.
    void ClearAllScenes();
    // Empties and frees the camera's scene; nothing when it has none.
    void RemoveScene(int32_t cameraID);

    uint32_t GetSceneCount() const { return m_Scenes.size(); }
    uint32_t GetBucketCount() const { return m_Scenes.GetBucketCount(); }

private:
    InstanceIDHashMap<RendererScene*> m_Scenes;
};

// Null before the runtime initialisers ran and after clean-up.
PerCameraRendererScenes* GetPerCameraRendererScenes();
void CreatePerCameraRendererScenes();
void DestroyPerCameraRendererScenes();
