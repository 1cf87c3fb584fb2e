#pragma once
// The canvases that are drawn on their own (roots, and nested canvases that override sorting) in
// draw order, and per canvas the renderers that changed since it last rebuilt. The player loop
// and the camera rendering drive every canvas through it. Main thread only; the canvas jobs never
// touch it.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Camera;
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    CanvasManager();
    ~CanvasManager();
    CanvasManager(const CanvasManager&) = delete;
    CanvasManager& operator=(const CanvasManager&) = delete;

    // No-op for a listed canvas. Non-overlay canvases are appended; an overlay canvas goes before
    // the first listed canvas with a greater sorting order (equal orders keep insertion order).
    void AddCanvas(Canvas* canvas);
    // Keeps the order of the rest and erases the canvas's dirty set.
    void RemoveCanvas(Canvas* canvas);
    // Overlay first, then camera, then world canvases; overlays by sorting order, camera canvases
    // by plane distance (farther first); ties by instance id.
    void SortCanvases();
    // The canvas's position, or the list length when it is not listed.
    int32_t GetCanvasIndex(const Canvas* canvas) const;
    const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }

    // Nothing for a null canvas or one whose game object is not active in the hierarchy.
    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    // Syncs every renderer of the canvas's set into its items, then empties the set. Called only
    // after the canvas's build fence.
    void SyncDirtyRenderers(Canvas* canvas);
    void ForgetCanvas(Canvas* canvas);
    bool IsRendererDirty(Canvas* canvas, CanvasRenderer* renderer) const;
    size_t GetDirtyRendererCount(Canvas* canvas) const;
    // Flags every listed canvas and every canvas below one for a structural rebuild.
    void RequestRebuildAll();

    // Frame operations.
    void DriveRectTransforms();
    // Every listed root camera canvas moves in front of its camera, telling its RectTransform.
    void AlignCameraCanvases();
    // Every listed canvas updates its render data, in list order.
    void WillRenderCanvases();
    // Camera and world canvases to the render manager's cameras (CanvasEmitSelector bits:
    // off-screen cameras first, then on-screen).
    void EmitToCameras(int32_t selector);
    // Camera and world canvases to a camera rendered explicitly, whether active or not.
    void EmitForCamera(Camera& camera);
    // The overlay canvases of the display, after its cameras.
    void DrawOverlayCanvases(int32_t display);

private:
    struct DirtySets;
    dynamic_array<Canvas*> m_Canvases;
    DirtySets* m_Dirty;
};

// Null outside the canvas class's initialisation and clean-up.
CanvasManager* GetCanvasManager();
void CreateCanvasManager();
void DestroyCanvasManager();
// Every canvas drops its batches and buffers and rebuilds fully at its next update.
void RebuildAllCanvases();
