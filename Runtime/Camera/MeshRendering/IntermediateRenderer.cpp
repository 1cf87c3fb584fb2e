/*
 * Implements the one-frame renderer from set-up to deletion. Initialize fills the shared renderer
 * data and marks the renderer visible, SetPropertyBlock optionally gives it shader properties, and
 * AddToScene then appends it with the culling mask set earlier. Preparation later reaches
 * AddAsRenderNode through the callback registered at the end. The property sheet is held by up to
 * two counted references, the own one and the active one, and the destructor gives back both.
 */
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const int32_t kLayerCount = 32;
const float kScaleTolerance = 0.00001f;
// Same bit as meshnodes::kOddNegativeScaleBit, which mesh batching tests, so the two must stay
// equal.
const uint32_t kMirroredTransformBit = 4;
// Flag-byte bits the initialisation resets: receive shadows, own motion, motion vectors.
const uint8_t kInitializedFlagBits = 0x0F;
}

IntermediateRenderer::IntermediateRenderer()
    : BaseRenderer(kRendererIntermediate), m_MaterialID(0), m_OwnProperties(nullptr), m_Layer(0), m_SceneCullingMask(uint64_t(1) << 63)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    RendererBecameInvisible();
    // Drops the active reference first, then the own one; both may point to the same sheet, which
    // then loses two counts.
    SetActiveProperties(nullptr);
    if (m_OwnProperties != nullptr)
        m_OwnProperties->Release();
    m_OwnProperties = nullptr;
}

void IntermediateRenderer::DeleteRenderer()
{
    TOVAN_DELETE(this, kMemRenderer);
}

int32_t IntermediateRenderer::AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request)
{
    return FillRenderNodeForRenderer(nodes, request);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& objectToWorld, const AABB& localBounds, int32_t materialID, int32_t layer,
                                      uint64_t sceneCullingMask, uint8_t castShadows, bool receiveShadows)
{
    m_MaterialID = materialID;
    // Negative layers become 0 too: 31 is kept, -1 and 32 are not.
    m_Layer = layer >= 0 && layer < kLayerCount ? layer : 0;
    m_SceneCullingMask = sceneCullingMask;
    // Keeps the renderer type bits and replaces the rest of the byte with the shadow casting mode.
    m_Data.typeByte = uint8_t((m_Data.typeByte & kRendererTypeMask) | (castShadows << kCastShadowsShift));
    m_Data.flags = uint8_t((m_Data.flags & ~kInitializedFlagBits) | (receiveShadows ? kReceiveShadowsBit : 0));
    m_Data.worldMatrix = objectToWorld;
    // The determinant's sign finds mirroring: a scale of (-1, 1, 1) gives -1 and sets the bit,
    // while (-1, -1, 1) gives +1 and leaves it clear.
    m_Data.transformType = uint32_t(ClassifyMatrixScale(objectToWorld, kScaleTolerance)) | (objectToWorld.GetDeterminant() < 0.0f ? kMirroredTransformBit : 0u);
    m_Data.localBounds = localBounds;
    m_Data.worldBounds = TransformAABB(localBounds, objectToWorld);
    RendererBecameVisible();
}

AABB* IntermediateRenderer::AddToScene(int32_t cameraID)
{
    // Stays null when the wanted scene does not exist; the renderer has then been appended
    // nowhere, so no scene will delete it.
    RendererScene* scene = nullptr;
    if (cameraID == 0)
        scene = GetRendererScenePtr();
    else if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
        scene = &scenes->GetOrCreate(cameraID);
    return scene != nullptr ? scene->AppendNode(this, m_SceneCullingMask) : nullptr;
}

void IntermediateRenderer::SetPropertyBlock(const ShaderPropertySheet& block)
{
    // A hash of 0 is never taken as proof of equality, so such a block is copied each time.
    if (m_OwnProperties == nullptr || m_OwnProperties->GetHash() != block.GetHash() || m_OwnProperties->GetHash() == 0)
    {
        // A sheet with other holders is left as it is and replaced by a new one. After a first
        // call the own and active references make the count 2, so a changed block gets a fresh
        // sheet.
        if (m_OwnProperties == nullptr || m_OwnProperties->GetRefCount() > 1)
        {
            if (m_OwnProperties != nullptr)
                m_OwnProperties->Release();
            m_OwnProperties = TOVAN_NEW(ShaderPropertySheet, kMemTempJobAlloc)(kMemTempJobAlloc);
        }
        m_OwnProperties->CopyFrom(block);
    }
    SetActiveProperties(m_OwnProperties);
}

void IntermediateRenderer::SetActiveProperties(ShaderPropertySheet* sheet)
{
    ShaderPropertySheet*& active = m_Data.customProperties;
    // Setting the same sheet again must not change its count, since only one active reference is
    // held.
    if (active == sheet)
        return;
    if (sheet != nullptr)
        sheet->Retain();
    if (active != nullptr)
        active->Release();
    active = sheet;
}

// Render node preparation fills per-frame renderers through their own AddAsRenderNode.
namespace
{
int32_t AddIntermediateAsRenderNode(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request)
{
    // The cast holds because this is registered for kRendererIntermediate alone; the virtual call
    // lets a derived kind supply its own fill.
    return static_cast<IntermediateRenderer&>(renderer).AddAsRenderNode(nodes, request);
}
}

void RegisterIntermediateNodeFill()
{
    RegisterRenderNodeCallbacks(kRendererIntermediate, nullptr, nullptr, nullptr, nullptr, &AddIntermediateAsRenderNode);
}

void UnregisterIntermediateNodeFill()
{
    RegisterRenderNodeCallbacks(kRendererIntermediate, nullptr, nullptr, nullptr, nullptr);
}
