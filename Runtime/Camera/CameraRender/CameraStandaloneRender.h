#pragma once
// Renders a camera on a script's request, outside the render manager's frame: the camera is culled
// and rendered on its own (disabled cameras too) and the device, the current camera and the pass
// context's camera textures are put back as they were found. Also the render of a camera into the
// six faces of a cubemap, which runs the same road once per face with a 90-degree view.
//
// Main thread only, with the calling thread's graphics device.
#include <cstdint>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"

class Camera;
class Shader;
class Texture;
struct CameraRenderOldState;
struct ShaderPassContext;

// What the script calls pass.
const uint32_t kStandaloneRenderFlags = kCameraRenderSetupViewport;
const uint32_t kStandaloneRenderDontRestoreFlags = kCameraRenderSetupViewport | kCameraRenderDontRestore;

// A request made while the same camera's request runs (from its own OnPreRender, say) returns at
// once. The replacement shader is none for a plain render; the tag is read only with a shader.
void StandaloneRenderCamera(Camera& camera, uint32_t renderFlags, Shader* replacementShader, const char* replacementTag,
                            CameraRenderLoopCallback renderLoop);
void StandaloneRenderCameraDefault(Camera& camera, uint32_t renderFlags, Shader* replacementShader, const char* replacementTag);

// Begins a frame when none is open (began tells whether this call did). False when the device
// cannot render now: the frame is then already ended again.
bool BeginFrameIfNeeded(bool& began);

// Puts the saved state back: the saved current camera, while it exists, is current again and set
// up for rendering (else there is no current camera); then the bound target, sRGB writes,
// viewport, scissor, device matrices and the context's camera textures.
void RestoreCameraRenderOldState(const CameraRenderOldState& state, ShaderPassContext& context);

// The faces of a cube render texture or of a readable Cubemap whose format can be rendered, for
// each bit of the face mask (bit i = face i). A pipeline function, when given, renders each face
// instead of the camera's own road; without one an active scriptable pipeline renders them. The render texture is sizeFactor times the face size; a
// Cubemap gets its faces read back (through a face-sized copy when the factor is above 1) and
// uploaded. False, with an error, for a refused target or a missing temporary texture.
bool RenderCameraToCubemap(Camera& camera, Texture* target, uint32_t faceMask, CameraPipelineRenderFunction pipelineRender,
                           void* pipelineData, int32_t sizeFactor);

// A cull callback and its user data for the culls a scriptable pipeline makes while it renders
// one camera on request.
struct PipelineCullCallback
{
    void* function = nullptr;
    void* userData = nullptr;
};
// The pipeline render function of a camera rendered on request while a scriptable pipeline is
// active: the active pipeline renders the cameras, with the PipelineCullCallback that userData
// points at (null: no callback). A script's render of a camera gives none.
void RenderCamerasWithActivePipeline(Camera* const* cameras, uint32_t count, void* userData);

// Empties the camera's own renderer scene after a render of it.
void ClearPerCameraRendererScene(Camera& camera);

// The rotation part of the view matrix of cube face i: rows 0 to 2 of the face's basis.
void GetCubemapFaceViewRotation(int face, float rows[3][3]);
