#pragma once
// The scene manager reaches the layers below it through their hooks: the player loop's scene
// services and the object model's scene-root repairs. Installed when the scene manager is made,
// cleared when it goes.
void InstallSceneSystemHooks();
void ClearSceneSystemHooks();
