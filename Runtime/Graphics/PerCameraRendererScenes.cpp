/*
 * Keeps one process-wide map from camera id to a heap-allocated scene, and ties its lifetime to
 * the runtime's initialise and clean-up callbacks. GetOrCreate fills entries on demand, the other
 * operations do nothing for an unknown camera, and the destructor frees the scenes that are left.
 * The map holds bare pointers, so removing an entry takes an explicit delete as well.
 */
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
PerCameraRendererScenes* s_Scenes = nullptr;

void CreateCallback(void*)
{
    CreatePerCameraRendererScenes();
}

void DestroyCallback(void*)
{
    DestroyPerCameraRendererScenes();
}

RegisterRuntimeInitializeAndCleanup s_PerCameraScenesRegistration(CreateCallback, DestroyCallback, 0);
}

PerCameraRendererScenes* GetPerCameraRendererScenes()
{
    return s_Scenes;
}

void CreatePerCameraRendererScenes()
{
    if (s_Scenes == nullptr)
        s_Scenes = TOVAN_NEW(PerCameraRendererScenes, kMemRenderer)();
}

void DestroyPerCameraRendererScenes()
{
    if (s_Scenes == nullptr)
        return;
    TOVAN_DELETE(s_Scenes, kMemRenderer);
    // Nulling the pointer makes a second destroy do nothing and lets a later create build a new
    // map.
    s_Scenes = nullptr;
}

PerCameraRendererScenes::PerCameraRendererScenes() : m_Scenes(kMemSTL)
{
}

PerCameraRendererScenes::~PerCameraRendererScenes()
{
    m_Scenes.ForEach([](int32_t, RendererScene*& scene) { TOVAN_DELETE(scene, kMemRenderer); });
}

RendererScene& PerCameraRendererScenes::GetOrCreate(int32_t cameraID)
{
    // The reference is the map's own slot, so the assignment below stores the new scene in the
    // map.
    RendererScene*& scene = m_Scenes.FindOrInsert(cameraID, nullptr);
    if (scene == nullptr)
        scene = TOVAN_NEW(RendererScene, kMemRenderer)(kPerFrameRenderersOnlyScene);
    return *scene;
}

RendererScene* PerCameraRendererScenes::Find(int32_t cameraID)
{
    RendererScene** scene = m_Scenes.Find(cameraID);
    return scene != nullptr ? *scene : nullptr;
}

void PerCameraRendererScenes::ResizeScene(int32_t cameraID, uint32_t count)
{
    if (RendererScene* scene = Find(cameraID))
        scene->ResizeNodes(count);
}

void PerCameraRendererScenes::ClearAllScenes()
{
    m_Scenes.ForEach([](int32_t, RendererScene*& scene) { scene->Clear(); });
}

void PerCameraRendererScenes::RemoveScene(int32_t cameraID)
{
    RendererScene* scene = Find(cameraID);
    if (scene == nullptr)
        return;
    // Erase drops only the pointer, so the scene is freed here first.
    TOVAN_DELETE(scene, kMemRenderer);
    m_Scenes.Erase(cameraID);
}
