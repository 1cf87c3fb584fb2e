#pragma once
// The render-loop side of one camera, made and destroyed with it: the forward loop of the render
// in progress (one counted reference, dropped when the camera's frame resources are released)
// and the camera's image effects, opaque ones apart.
//
// These are also the steps the camera's render road calls around its render loop: prepare the
// loop for a cull, run it, run the image effects at the end of the camera, release the loop.
//
// Main thread only; jobs that outlive the render hold their own loop references.
#include <cstdint>
#include "Runtime/Camera/CameraMessages.h"

class Camera;
class ForwardRenderLoop;
struct CullResults;

class CameraRenderLoopState
{
public:
    // No loop and empty effect lists.
    static CameraRenderLoopState* Create(Camera* camera);
    // Drops a loop reference still held, frees both lists and the state; null is ignored.
    static void Destroy(CameraRenderLoopState* state);

    Camera* GetCamera() const { return m_Camera; }
    ImageEffectList& GetImageEffects() { return m_ImageEffects; }
    ForwardRenderLoop* GetLoop() const { return m_Loop; }
    // Takes over the caller's reference; a loop held before is released.
    void SetLoop(ForwardRenderLoop* loop);
    // Drops the reference on the current loop (the last one destroys it) and forgets it.
    void ReleaseLoop();

    // Use Create and Destroy.
    explicit CameraRenderLoopState(Camera* camera);
    ~CameraRenderLoopState();
    CameraRenderLoopState(const CameraRenderLoopState&) = delete;
    CameraRenderLoopState& operator=(const CameraRenderLoopState&) = delete;

private:
    Camera* m_Camera;
    ForwardRenderLoop* m_Loop;
    ImageEffectList m_ImageEffects;
};

// The camera's state; null when the camera has none or its render-loop object is not ours.
CameraRenderLoopState* GetCameraRenderLoopState(Camera& camera);


// ---- The camera render road's steps -----------------------------------------------------------
// A fresh forward loop for this cull, kept by the camera's state; null when the camera has no
// state.
ForwardRenderLoop* PrepareCameraRenderLoop(Camera& camera, CullResults& results);
// Runs the camera's prepared loop for the rendering path with the camera's shadow map cache;
// nothing without one.
void RunCameraRenderLoop(Camera& camera, int32_t renderingPath, CullResults& results, uint32_t setupFlags);
// The camera's opaque image effects between events 12 and 13 (with the camera's rendering state
// set up again after them), or its other ones between events 18 and 19.
void RenderCameraImageEffects(CameraRenderLoopState& state, bool opaque);
// The end of the camera's frame: its loop reference goes.
void ReleaseCameraRenderLoop(Camera& camera);
