#pragma once
// The physics library keeps some of its hooks in process-wide variables; the kit owns them.
namespace pk
{
class Scene;
// The kit's values: no callbacks, a deactivation time of 0.4 seconds.
void ResetBulletGlobals();
// Points the library's contact and child-pair callbacks at the scene (null removes them).
void InstallSceneCallbacks(Scene* scene);
Scene* GetCallbackScene();
} // namespace pk
