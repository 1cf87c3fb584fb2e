#pragma once
// A camera's cull: the request record, the entries (render manager, script-requested renders,
// caller-made parameters) with their shared recursion guard and pre-cull step, and the ordered
// culling steps that fill a CullResults for the camera's render. Main thread; the culling
// stages behind it run jobs.
#include <cstdint>

class Camera;
class Shader;
struct CullResults;

// Bits of CameraCullingParameters::cullFlags.
enum CameraCullFlags : uint32_t
{
    // Cull even when the camera is disabled or its game object inactive (script renders).
    kCameraCullEvenIfInactive = 1,
    kCameraCullOcclusion = 2,
    kCameraCullLightingAndShadows = 4,
    // One culling serves both stereo eyes.
    kCameraCullStereoSingle = 8,
};

struct CameraCullingParameters
{
    Camera* camera = nullptr;
    // A RenderWithShader request's shader; null for none.
    Shader* replacementShader = nullptr;
    // The replacement tag's shader tag id; 0 without a shader.
    int32_t replacementTag = 0;
    uint32_t cullFlags = 0;
    int32_t spareWords[2] = {0, 0};

    // The result records what the camera contributes and gets its core culling parameters.
    void PrepareCullResults(int32_t renderingPath, CullResults& results) const;
};

// The render manager's entry: flags = extra | lighting, plus occlusion when the camera uses it.
void CullCamera(Camera& camera, CullResults& results, uint32_t extraFlags);
// The script-request entry: culls disabled cameras too; the tag becomes an id only with a shader.
void StandaloneCullCamera(Camera& camera, Shader* replacementShader, const char* replacementTag, CullResults& results);
// The entry with caller-made parameters; pre-cull messages only when asked.
void CullCameraWithParameters(const CameraCullingParameters& parameters, CullResults& results, bool sendPreCullMessages);
// The culling steps themselves, under the camera's culling flag.
void CustomCullCamera(const CameraCullingParameters& parameters, CullResults& results);

