#pragma once
// Loads one scene file and, for a single load, replaces the world with it. On the preload thread
// it reads the scene's preload list, its shared-assets file and the scene file; on the main thread
// it integrates the read assets in slices, then, once activation is allowed, awakens the scene's
// own objects and makes the scene loaded.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Scene/LoadObjectsOperation.h"
#include "Runtime/Scene/Scene.h"

// What the scene-load timing observers receive, in milliseconds.
struct SceneLoadTimings
{
    int32_t buildIndex;
    float performMs;
    float integrateMs;
    float timeSlicedMs;
    float totalMs;
};
typedef void (*SceneLoadTimingCallback)(const SceneLoadTimings& timings, const char* sceneName);
// False when the table of observers is full.
bool RegisterSceneLoadTimingCallback(SceneLoadTimingCallback callback);
void UnregisterSceneLoadTimingCallback(SceneLoadTimingCallback callback);

class LoadSceneOperation : public LoadObjectsOperation
{
public:
    explicit LoadSceneOperation(MemLabelIdentifier label);
    ~LoadSceneOperation() override;

    // Takes a reference on the scene.
    void SetScene(Scene& scene, const core::string& sceneFile, SceneLoadMode mode, bool mustCompleteNextFrame);
    Scene* GetScene() const { return m_Scene; }
    SceneLoadMode GetLoadMode() const { return m_LoadMode; }

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(std::memory_order_relaxed); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow, std::memory_order_relaxed); }
    void ReportLoadTimings(float performMs, float integrateMs, float timeSlicedMs, float totalMs) override;
    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }

private:
    void ReadPreloadList(dynamic_array<InstanceID>& preloadIds);
    void IntegrateLoadedScene();
    void AwakeSceneObjects();

    Scene* m_Scene = nullptr;
    core::string m_SceneFile;
    AwakeQueue m_AwakeQueue;
    SceneLoadMode m_LoadMode = kSceneLoadSingle;
    std::atomic<bool> m_AllowSceneActivation{true};
    bool m_LightingWaitStarted = false;
    bool m_MustCompleteNextFrame = false;
};
