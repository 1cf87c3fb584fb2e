#pragma once
// The renderer's steps of the frame, which the player's frame driver calls: the renderer scene's
// frame start (became-invisible notifications, while the world plays), the update of moved
// renderers before the cameras render, and the end-of-frame clearing of per-frame renderers from
// the global scene and every camera's scene. Main thread only.
void RendererSceneFrameStart();
void UpdateRenderersForFrame();
void ClearRendererScenes();
