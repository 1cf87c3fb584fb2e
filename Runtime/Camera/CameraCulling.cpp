/*
 * Turns a request to cull a camera into a filled CullResults. CullCamera and StandaloneCullCamera
 * build a parameter record and hand it to CullCameraWithParameters, which refuses recursion and
 * unusable viewports, raises the camera's culling flag and can send the pre-cull messages.
 * CustomCullCamera then runs the ordered steps, in which the prepared core parameters come first
 * and the terrain, occlusion, culling group, shadow, renderer and light stages work on the same
 * results. The results object and the camera's culling flag are the state these functions share.
 */
#include "Runtime/Camera/CameraCulling.h"
#include <cmath>
#include <new>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Camera/Lighting/LightCullingSetup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
const MemLabelIdentifier kCameraCullLabel = kMemTempJobAlloc;

// Gives the bit to merge into cullFlags, or 0. PrepareCullResults looks for occlusion data when
// this bit is set.
uint32_t OcclusionFlag(const Camera& camera)
{
    return camera.GetOcclusionCulling() ? uint32_t(kCameraCullOcclusion) : 0u;
}

bool ShadowmaskLightmapsInUse()
{
    // The order of the tests matters: the null and level-count checks stop GetCurrent from being
    // reached without a quality level to return. Without quality settings the answer is false.
    QualitySettings* quality = GetQualitySettingsPtr();
    return CurrentLightmapsUseShadowMask() && quality != nullptr && quality->GetLevelCount() > 0 && quality->GetCurrent().shadowmaskMode == 0;
}

// The request's shader, else the camera's own when it resolves, else none.
void ChooseReplacementShader(const CameraCullingParameters& parameters, CullResults& results)
{
    Camera& camera = *parameters.camera;
    // The request carries a tag that is already an id, so it is copied as it is. The camera's own
    // tag is a name and is converted further down.
    if (parameters.replacementShader != nullptr)
    {
        results.camera.replacementShader = parameters.replacementShader;
        results.camera.replacementTag = parameters.replacementTag;
        return;
    }
    Shader* own = camera.GetReplacementShader();
    results.camera.replacementShader = own;
    results.camera.replacementTag = own != nullptr ? ShaderTagNameToID(camera.GetReplacementTag()) : 0;
}

void SetUpShadowCulling(Camera& camera, const ScriptableCullingParameters& scriptable, CullResults& results)
{
    QualitySettings* quality = GetQualitySettingsPtr();
    const float qualityDistance = quality != nullptr ? quality->GetShadowDistance() : camera.GetFar();
    // The nearer of the two limits wins: a far plane at 1000 with a quality distance of 150 gives
    // 150, and a far plane at 50 gives 50. Without quality settings the far plane alone decides.
    const float shadowDistance = std::fmin(camera.GetFar(), qualityDistance);
    const int32_t projection = quality != nullptr ? quality->GetCurrent().shadowProjection : 1;
    // The block belongs to the results and is allocated when they hold none; otherwise the
    // existing block is filled again.
    if (results.shadowCullingInput == nullptr)
        results.shadowCullingInput = static_cast<ShadowCullingInput*>(TOVAN_MALLOC_ALIGNED(kCameraCullLabel, sizeof(ShadowCullingInput), 16));
    ShadowCullingInput::Fill(scriptable, nullptr, 0, &results, projection, results.camera.stereoSingleCull, *results.shadowCullingInput,
                             shadowDistance);
}

void RunCullingSteps(const CameraCullingParameters& parameters, CullResults& results)
{
    Camera& camera = *parameters.camera;
    TerrainModuleInterface* terrain = GetTerrainInterface();
    // This must come first, because the tests below read the culling mask and needsLighting that
    // it writes.
    parameters.PrepareCullResults(camera.CalculateRenderingPath(), results);

    // The record starts from the core parameters just prepared rather than computing them again.
    // A terrain stage with terrains to cull gets it whole; otherwise only the shadow and light
    // setup read it, and they need none of the camera's description (its axes, Euler angles,
    // velocity and far-plane length). The stage still runs without terrains: it frees the tree
    // renderers let go of in earlier frames.
    const bool cullsTerrains = terrain != nullptr && results.cullingParameters.cullingMask != 0;
    const bool describesCamera = cullsTerrains && terrain->HasActiveTerrains();
    ScriptableCullingParameters scriptable = ScriptableCullingParameters();
    // Copying the core here means the record carries it even when the call below is skipped, or
    // refuses the viewport and leaves the record untouched.
    scriptable.cullingParameters = results.cullingParameters;
    if (cullsTerrains || results.needsLighting)
        (void)GetCullingParametersAround(camera, results.cullingParameters, describesCamera, scriptable);

    if (cullsTerrains)
        terrain->CullTerrains(results, scriptable);
    // The culling groups test their spheres against what the occlusion query saw.
    RunOcclusionQueryForCull(results);
    ProcessCullingGroupsForCull(results, camera.GetInstanceID());
    UpdateRendererTransformsForCull();
    GatherSceneCullingInputs(CameraCullingKey{results.cullingParameters.cullingMask, camera.GetInstanceID(), false}, results);
    if (results.needsLighting)
        SetUpShadowCulling(camera, scriptable, results);
    CullSceneRenderers(results);
    if (results.needsLighting)
        ScheduleLightCulling(results, scriptable);
    // This writes the replacement shader and tag into the results for the render; the culling
    // stages above have already run by then.
    ChooseReplacementShader(parameters, results);
}
}

// The occlusion lookup runs first because its pointer and object count size up PrepareOcclusion;
// without the flag they are null and 0. The remaining lines copy the request's flags and the
// camera's values into the results.
void CameraCullingParameters::PrepareCullResults(int32_t renderingPath, CullResults& results) const
{
    Camera& culling = *camera;
    int32_t objectCount = 0;
    void* occlusion = (cullFlags & kCameraCullOcclusion) != 0 ? FindBoundOcclusionData(objectCount) : nullptr;
    results.PrepareOcclusion(occlusion, objectCount);
    FillCoreCullingParameters(culling, results.cullingParameters);
    results.camera.spareWords[0] = spareWords[0];
    results.camera.spareWords[1] = spareWords[1];
    results.needsLighting = (cullFlags & kCameraCullLightingAndShadows) != 0;
    results.camera.stereoSingleCull = (cullFlags & kCameraCullStereoSingle) != 0;
    results.camera.shadowmaskLightmaps = ShadowmaskLightmapsInUse();
    results.camera.renderingPath = renderingPath;
    uint64_t sceneMask = 0;
    // This follows the core fill so that the scene's mask replaces whatever that fill left. A
    // camera without a resolvable scene keeps the filled value.
    if (GetCameraSceneCullingMask(culling, sceneMask))
        results.cullingParameters.sceneMask = sceneMask;
    // Set from the data found, not from the flag requested: a camera that asks for occlusion while
    // no data is bound is culled without it.
    results.useOcclusionCulling = occlusion != nullptr;
    results.sceneCulling.useOcclusionCulling = results.useOcclusionCulling;
}

void CustomCullCamera(const CameraCullingParameters& parameters, CullResults& results)
{
    Camera& camera = *parameters.camera;
    // When CullCameraWithParameters has already raised the flag, this call leaves it raised for
    // that function to clear. A direct call raises and clears it itself. The viewport and
    // recursion checks belong to CullCameraWithParameters, so a direct caller must have dealt with
    // them.
    const bool outer = !camera.IsCulling();
    camera.SetIsCulling(true);
    RunCullingSteps(parameters, results);
    results.isCulled = true;
    if (outer)
        camera.SetIsCulling(false);
}

// On a refused cull, whether from recursion, the viewport or the pre-cull messages, the steps do
// not run and isCulled is not set, so a caller can tell by starting from results where it is
// false.
void CullCameraWithParameters(const CameraCullingParameters& parameters, CullResults& results, bool sendPreCullMessages)
{
    Camera& camera = *parameters.camera;
    if (camera.IsCulling())
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", camera.GetInstanceID());
        return;
    }
    if (!HasRenderableViewport(camera))
        return;
    // The guard spans the pre-cull messages too: a script that culls this camera from them is
    // refused instead of recursing into another round of the same messages.
    camera.SetIsCulling(true);
    if (!sendPreCullMessages || SendPreCullMessages(camera, parameters))
        CustomCullCamera(parameters, results);
    camera.SetIsCulling(false);
}

void CullCamera(Camera& camera, CullResults& results, uint32_t extraFlags)
{
    CameraCullingParameters parameters;
    parameters.camera = &camera;
    // For example, extraFlags of 8 on a camera with occlusion culling gives 8 | 4 | 2 = 14.
    parameters.cullFlags = extraFlags | kCameraCullLightingAndShadows | OcclusionFlag(camera);
    CullCameraWithParameters(parameters, results, true);
}

void StandaloneCullCamera(Camera& camera, Shader* replacementShader, const char* replacementTag, CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = &camera;
    parameters.replacementShader = replacementShader;
    // A missing shader or a null tag name gives id 0, so ShaderTagNameToID is not called with null
    // here.
    parameters.replacementTag = replacementShader != nullptr && replacementTag != nullptr ? ShaderTagNameToID(replacementTag) : 0;
    // The inactive bit lets the cull go on after the pre-cull messages for a disabled camera. With
    // occlusion the flags are 1 | 4 | 2 = 7.
    parameters.cullFlags = kCameraCullEvenIfInactive | kCameraCullLightingAndShadows | OcclusionFlag(camera);
    CullCameraWithParameters(parameters, results, true);
}
