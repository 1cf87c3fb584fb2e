#pragma once
// The renderer's steps of the frame, installed in the player's render hooks: the renderer scene's
// frame start (became-invisible notifications, while the world plays), the update of moved
// renderers before the cameras render, and the end-of-frame clearing of per-frame renderers from
// the global scene and every camera's scene. Installed by a runtime initialiser; main thread only.

void RegisterRendererPlayerLoopHooks();
void UnregisterRendererPlayerLoopHooks();

// The steps themselves, for code that runs them outside the player loop.
void RendererSceneFrameStart();
void UpdateRenderersForFrame();
void ClearRendererScenes();
