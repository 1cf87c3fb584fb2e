/*
 * Draws script meshes in two ways: as a renderer handed to the cameras, or at once on the device.
 * The first path creates the renderer and then adds probe settings and the property block to it.
 * The second depends on the record that Material_SetPass fills, so a successful SetPass has to
 * come before it.
 */
#include "Runtime/Camera/CameraRender/ScriptMeshDraws.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Reflection probe usage bits of the flags byte: both set when an anchor is given.
const uint8_t kAnchoredReflectionProbeBits = 0xC0;
}

MeshIntermediateRenderer* SubmitScriptMeshDraw(const ScriptDrawMeshArguments& args, ShaderPropertySheet* block, int32_t materialID, Mesh& mesh,
                                               const Camera* camera)
{
    const uint64_t sceneMask = camera != nullptr ? camera->GetGameObject().GetSceneCullingMask() : kAllScenesCullingMask;
    const int32_t cameraID = camera != nullptr ? camera->GetInstanceID() : 0;
    MeshIntermediateRenderer* renderer = MeshIntermediateRenderer::Create(args.matrix, &mesh, materialID, args.layer, uint8_t(args.castShadows),
                                                                          args.receiveShadows != 0, args.subMesh, sceneMask, cameraID);
    if (renderer == nullptr)
        return nullptr;
    if (args.probeAnchor != 0)
    {
        // The bits are added with OR, so the other flags of the new renderer stay as Create set
        // them.
        renderer->GetRendererDataForWrite().flags |= kAnchoredReflectionProbeBits;
        renderer->SetProbeAnchor(args.probeAnchor);
    }
    if (args.useLightProbes != 0)
    {
        RendererData& data = renderer->GetRendererDataForWrite();
        // The usage field is cleared before 1 is put in, so no earlier usage bit can mix with it;
        // bits outside the mask are kept.
        data.probeFlags = uint8_t((data.probeFlags & ~kLightProbeUsageMask) | 1);
    }
    if (block != nullptr)
    {
        // The hash is computed before the block is handed over, so the renderer receives it up to
        // date.
        block->ComputeHash();
        renderer->SetPropertyBlock(*block);
    }
    return renderer;
}

ScriptDrawMeshNowResult DrawScriptMeshNow(Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix, int32_t transformType, Camera* camera)
{
    const LastSetPassRecord& last = GetLastSetPassRecord();
    if (last.shader == kInstanceIDNone || FindObjectInIdMap(last.shader) == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return ScriptDrawMeshNowResult::kNoSetPass;
    }
    // A failed SetPass still records its shader, so it gets past the first check and is caught
    // here. Without this, -1 would become 0xFFFFFFFF in the cast below.
    if (last.passIndex == -1)
    {
        ErrorString("DrawMesh requires a successful material.SetPass before!");
        return ScriptDrawMeshNowResult::kFailedSetPass;
    }
    // The pass result is the applied pass's vertex channel set. Only a view the draw changed is
    // put back: setting the view again would make the device recompute its view-projection.
    if (camera == nullptr)
    {
        DrawMeshNow(uint32_t(last.passIndex), mesh, subMesh, matrix, transformType);
        return ScriptDrawMeshNowResult::kDrawn;
    }
    GfxDevice& device = GetGfxDevice();
    // Copied by value, because the next line replaces the view held by the device.
    const Matrix4x4f savedView = device.GetViewMatrix();
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    DrawMeshNow(uint32_t(last.passIndex), mesh, subMesh, matrix, transformType);
    device.SetViewMatrix(savedView);
    return ScriptDrawMeshNowResult::kDrawn;
}
