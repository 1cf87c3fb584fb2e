#pragma once
// Unloads one scene when the job integrates; queued behind the loads before it, so a scene
// unloaded and another loaded right after go in that order.
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Objects/ObjectDefines.h"

class UnloadSceneOperation : public PreloadManagerOperation
{
public:
    UnloadSceneOperation(MemLabelIdentifier label, InstanceID sceneHandle) : PreloadManagerOperation(label), m_SceneHandle(sceneHandle) {}
    void Perform() override {}
    void IntegrateMainThread() override;

private:
    InstanceID m_SceneHandle;
};
