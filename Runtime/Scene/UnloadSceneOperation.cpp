#include "Runtime/Scene/UnloadSceneOperation.h"
#include "Runtime/Scene/SceneManager.h"

void UnloadSceneOperation::IntegrateMainThread()
{
    // A scene that went in the meantime is skipped; the job still completes.
    SceneManager* manager = GetSceneManagerPtr();
    if (Scene* scene = manager != nullptr ? manager->GetSceneByHandle(m_SceneHandle) : nullptr)
    {
        manager->UnloadSceneContents(*scene);
        manager->RemoveScene(*scene);
    }
    m_SceneHandle = kInstanceIDNone;
    SetProgress(1.0f);
}
