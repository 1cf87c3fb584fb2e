// Projector nodes: the matrices of a projector, the choice of receivers among the prepared
// renderer nodes, the node fill, the draw of every receiver with every pass, and the clean-up.
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
// Built-in matrices of projector passes.
enum ProjectorBuiltinMatrix : int32_t
{
    // Slots for BuiltinShaderParamValues::GetMatrix. DrawReceiver refills all three for each
    // receiver.
    kBuiltinMatProjector = 11,
    kBuiltinMatProjectorDistance = 12,
    kBuiltinMatProjectorClip = 13,
};

// Computes a times b, so b acts on a vertex first. The chains below read from right to left and
// start with the world-to-local matrix.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result = a;
    result *= b;
    return result;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// The identity with its first row (0, 0, 1, 0): x takes the local depth.
Matrix4x4f DepthToX()
{
    Matrix4x4f m;
    m.SetIdentity();
    // These two writes replace x by z and leave the other rows alone: the point (3, 4, 7) becomes
    // (7, 4, 7).
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

// The camera is looked up by instance ID on each call, and the type is tested before the cast. The
// answer is null without a manager or when the ID does not lead to a camera.
Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return nullptr;
    Object* object = DereferenceInstanceID(manager->GetCurrentCameraID());
    return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
}

// The camera has to exist, its culling mask has to include the layer of the projector's game
// object, and it must not have a replacement shader.
bool CameraSeesProjector(const Projector& projector)
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr)
        return false;
    if ((camera->GetCullingMask() & projector.GetGameObject().GetLayerMask()) == 0)
        return false;
    return camera->GetReplacementShader().Get() == nullptr;
}

// Used at the fill to store the pass count and again at the draw to compare with it. A missing
// shader, a missing parsed form and a shader without sub-shaders all count as 0 passes.
int32_t FirstSubShaderPassCount(Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return 0;
    return parsed->GetSubShader(0).GetPassCount();
}

// Renderer nodes (never projector nodes) inside the planes and not on an ignored layer, in order.
void CollectReceivers(const RenderNodeQueue& queue, const Plane planes[6], uint32_t ignoreLayers, dynamic_array<int32_t>& receivers)
{
    // Stopping at the renderer nodes is essential: projector nodes keep their render queue in the
    // layer field and have zeroed renderer data, so the tests below would misread them.
    const int32_t count = std::min<int32_t>(queue.GetRendererNodeCount(), int32_t(queue.GetNodeCount()));
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(uint32_t(i));
        // With a mask of 0x100, a node on layer 8 gives 0x100 >> 8 = 1 and is skipped. The & 31
        // keeps the shift below 32, beyond which it would be undefined.
        if ((ignoreLayers >> (uint32_t(node.layer) & 31u)) & 1u)
            continue;
        if (IntersectAABBFrustum(node.rendererData.worldBounds, planes))
            receivers.push_back(i);
    }
}

bool ShaderIgnoresProjectors(const SharedMaterialData* material)
{
    // A slot without shared data or shader counts as not ignoring projectors, so it is still
    // drawn.
    if (material == nullptr || material->m_BuiltForShader == nullptr)
        return false;
    const ParsedShader* parsed = material->m_BuiltForShader->GetParsedForm();
    return parsed != nullptr && parsed->GetIgnoreProjector();
}

// A receiver's sub-mesh for material slot k: statically batched receivers clamp to their range.
int32_t ReceiverSubMesh(const RenderNode& node, int32_t slot)
{
    const StaticBatchInfo& batch = node.rendererData.staticBatchInfo;
    // With firstSubMesh 5 and subMeshCount 2, slots 0, 1 and 2 give sub-meshes 5, 6 and 6. A count
    // of 0 means no static batch, and the slot is added unclamped.
    const int32_t offset = batch.subMeshCount == 0 || slot < int32_t(batch.subMeshCount) ? slot : int32_t(batch.subMeshCount) - 1;
    return int32_t(batch.firstSubMesh) + offset;
}

void DrawReceiver(const RenderNodeQueue& queue, int32_t receiver, const ProjectorRenderData& data, ShaderPassContext& context,
                  BuiltinShaderParamValues& builtins, ProjectorPassApplier applyPass)
{
    const RenderNode& node = queue.GetNode(uint32_t(receiver));
    const Matrix4x4f& world = node.rendererData.worldMatrix;
    // The world matrix goes in on the right, so the shader can take vertices straight from the
    // receiver's own space to the projector's.
    builtins.GetMatrix(kBuiltinMatProjector) = Multiply(data.projectorMatrix, world);
    builtins.GetMatrix(kBuiltinMatProjectorDistance) = Multiply(data.distanceMatrix, world);
    builtins.GetMatrix(kBuiltinMatProjectorClip) = Multiply(data.clipMatrix, world);
    // The matrices are written through references, so the change has to be marked by hand.
    builtins.changed = 1;
    SetDeviceWorldMatrixAndType(world, int32_t(node.rendererData.transformType));
    // Passes form the outer loop: a pass is applied once and then drawn for each slot before the
    // next pass is applied.
    for (int32_t j = 0; j < data.passCount; ++j)
    {
        const int32_t result = applyPass(data, j, context);
        // -1 has to be caught before the cast below, which would turn it into a mask with all
        // channels set. Other results are used as the channel mask of the draw.
        if (result == -1 || node.drawCallback == nullptr)
            continue;
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            // Asks the receiver's own material, not the projector's, and slot by slot: one slot
            // can opt out while the others still receive the projection.
            if (ShaderIgnoresProjectors(node.materials[slot].sharedMaterialData))
                continue;
            RenderNodeDrawArgs args;
            args.channels = uint32_t(result);
            args.subMesh = ReceiverSubMesh(node, slot);
            node.drawCallback(queue, uint32_t(receiver), args);
        }
    }
}

// Pass j of the first sub-shader with the material's values and keywords.
int32_t ApplyProjectorMaterialPass(const ProjectorRenderData& data, int32_t pass, ShaderPassContext& context)
{
    // No null test is needed: RenderNodeDraw has compared the shader's pass count with the stored
    // one, so a missing shader stops there, or the count is 0 and no pass is applied.
    Shader* shader = data.sharedMaterialData->m_BuiltForShader;
    const SubShader& subShader = shader->GetParsedForm()->GetSubShader(data.subShaderIndex);
    return data.sharedMaterialData->ApplyPassWithKeywords(context, shader, subShader.GetPass(pass), pass, true, nullptr, nullptr, nullptr);
}

// The node's draw callback: with the caller's pass context, else the engine's default one.
void DrawWithPassContext(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    if (ShaderPassContext* context = args.passContext != nullptr ? args.passContext : GetDefaultPassContextPtr())
        Projector::RenderNodeDraw(queue, nodeIndex, *context);
}
}

void CalculateProjectorMatrices(const Matrix4x4f& projection, float nearPlane, float farPlane, const Matrix4x4f& worldToLocal, ProjectorRenderData& out)
{
    // The projector looks along its local +z, as the depth matrices below show, while the
    // projection expects to look along -z. Hence the flip between the two.
    const Matrix4x4f flipZ = Scale(1.0f, 1.0f, -1.0f);
    // Halving x and y before the projection and adding 0.5 after it turns the range -1..1 into
    // 0..1 once divided by w. For an orthographic half width of 20, x = -20 goes to -10, -0.5 and
    // then 0, while x = 20 ends at 1.
    out.projectorMatrix = Multiply(Multiply(Multiply(Translation(0.5f, 0.5f, 0.0f), projection), Multiply(flipZ, Scale(0.5f, 0.5f, 1.0f))), worldToLocal);
    const float inverseFar = 1.0f / farPlane;
    // x becomes the depth divided by the far distance: with far 100, a point at depth 25 gets
    // 0.25.
    out.distanceMatrix = Multiply(Multiply(DepthToX(), Scale(inverseFar, inverseFar, inverseFar)), worldToLocal);
    const float inverseDepth = 1.0f / (farPlane - nearPlane);
    // x becomes 0 at the near plane and 1 at the far plane: with near 10 and far 110, depth 60
    // gives (60 - 10) / 100 = 0.5. The minimum plane separation kept by CheckConsistency keeps the
    // divisor from being zero.
    out.clipMatrix = Multiply(Multiply(DepthToX(), Scale(inverseDepth, inverseDepth, inverseDepth)),
                              Multiply(Translation(-nearPlane, -nearPlane, -nearPlane), worldToLocal));
    // Without the 0.5 steps of the projector matrix, because the frustum planes are extracted from
    // the plain clip-space range.
    out.cullingMatrix = Multiply(Multiply(projection, flipZ), worldToLocal);
}

// The renderer nodes have to be in the queue already, since receivers are chosen from them. Every
// test that can fail comes before the first write to the node and before the material reference is
// taken, so a false answer leaves nothing to undo.
bool Projector::FillRenderNode(int32_t renderQueue, uint32_t nodeIndex, Projector* projector, RenderNodeQueue& queue, PageBlock& pageBlock)
{
    Material* material = projector->m_Material.Get();
    if (material == nullptr || !CameraSeesProjector(*projector))
        return false;
    Transform* transform = projector->GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return false;
    ProjectorRenderData data;
    CalculateProjectorMatrices(projector->CalculateProjection(), projector->m_NearClipPlane, projector->m_FarClipPlane,
                               transform->GetWorldToLocalMatrixNoScale(), data);
    data.material = material;
    data.subShaderIndex = 0;
    data.passCount = FirstSubShaderPassCount(material->GetShader());

    Plane planes[6];
    ExtractProjectionPlanes(data.cullingMatrix, planes);
    // Only a scratch list that ends with this call. The node outlives it, so the indices are
    // copied into the page block below.
    dynamic_array<int32_t> receivers(kMemTempJobAlloc);
    CollectReceivers(queue, planes, projector->m_IgnoreLayers.m_Bits, receivers);
    if (receivers.empty())
        return false;

    int32_t* stored = static_cast<int32_t*>(AllocateFromPageBlock(pageBlock, uint32_t(receivers.size() * sizeof(int32_t))));
    ProjectorRenderData* storedData = static_cast<ProjectorRenderData*>(AllocateFromPageBlock(pageBlock, sizeof(ProjectorRenderData)));
    if (stored == nullptr || storedData == nullptr)
        return false;
    std::copy(receivers.begin(), receivers.end(), stored);
    data.receiverCount = int32_t(receivers.size());
    data.receivers = stored;
    // Taken after the last early return, so the reference always ends up in a node whose cleanup
    // callback releases it.
    data.sharedMaterialData = material->AcquireSharedMaterialData();
    *storedData = data;

    RenderNode& node = queue.GetNode(nodeIndex);
    // The slot may hold old contents; zeroing it means that fields not set below, such as the
    // material count, read as 0.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.nodeKind = kRenderNodeKindDrawCallback;
    // For a projector node this field holds the render queue, not a game object layer.
    node.layer = renderQueue;
    node.customData = storedData;
    node.drawCallback = DrawWithPassContext;
    node.cleanupCallback = RenderNodeCleanup;
    return true;
}

void DrawProjectorReceivers(const RenderNodeQueue& queue, const ProjectorRenderData& data, ShaderPassContext& context, ProjectorPassApplier applyPass)
{
    GfxDevice& device = GetGfxDevice();
    // Copies, not references, because DrawReceiver changes the device's world matrix before they
    // are put back.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    for (int32_t i = 0; i < data.receiverCount; ++i)
        DrawReceiver(queue, data.receivers[i], data, context, device.GetBuiltinParamValues(), applyPass);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void Projector::RenderNodeDraw(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context)
{
    const ProjectorRenderData& data = *static_cast<const ProjectorRenderData*>(queue.GetNode(nodeIndex).customData);
    // The passes counted at the fill must still be there.
    if (data.sharedMaterialData == nullptr || FirstSubShaderPassCount(data.sharedMaterialData->m_BuiltForShader) < data.passCount)
        return;
    // The pass applier is a parameter, so the receiver loop itself does not depend on how a
    // material pass is applied.
    DrawProjectorReceivers(queue, data, context, ApplyProjectorMaterialPass);
}

void Projector::RenderNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    ProjectorRenderData* data = static_cast<ProjectorRenderData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr || data->sharedMaterialData == nullptr)
        return;
    data->sharedMaterialData->Release();
    // Clearing the pointer makes a second clean-up return early, and RenderNodeDraw draws nothing
    // for such a node. The memory itself belongs to the page block and is not freed here.
    data->sharedMaterialData = nullptr;
}
