/*
 * Turns a renderer's sprite, draw mode, size and flips into local bounds, shader properties and,
 * for the sliced and tiled modes, a mesh of its own that a job fills. Simple mode draws the render
 * data shared by the sprite's users. Most setters store a field and call UpdateRenderData, which
 * schedules the fill, recomputes the bounds and sends the tiling message; flips and mask
 * interaction take shorter paths. m_SlicedRenderFence guards the own mesh and is waited for before
 * the mesh is rebuilt, handed out or uploaded. A registry of these own meshes lets the device
 * callback drop their GPU buffers.
 */
#include "Runtime/Sprites/SpriteRenderer.h"
#include <cmath>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceResourceCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteMaskStencil.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Sprites/SpriteReferenceBinding.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
#include "Runtime/Sprites/SpriteTilingProperty.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SpriteRenderer, {.persistentTypeID = 212,
                                        .callbacks = {.initialize = SpriteRenderer::InitializeClass, .cleanup = SpriteRenderer::CleanupClass}})
IMPLEMENT_TRANSFERS(SpriteRenderer)

namespace
{
const TransferMetaFlags kWasSpriteAssignedFlags = 0x800001;
// The render pipeline's default material kind for 2D renderers.
const int32_t kRenderPipeline2DMaterial = 7;
const int32_t kMainTextureDimension = 2;
// This is an extent, so the box of a sliced or tiled sprite is 0.2 units deep. Simple sprites take
// their bounds from the sprite instead.
const float kSpriteBoundsDepth = 0.1f;

// Every live renderer's own sliced render data, for the device callback that drops GPU buffers.
dynamic_array<SpriteRenderData*>& SlicedRenderDataRegistry()
{
    static dynamic_array<SpriteRenderData*> s_Registry(kMemSprites);
    return s_Registry;
}

void AddToSlicedRenderDataRegistry(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& registry = SlicedRenderDataRegistry();
    // A second entry would outlive the data: removal erases one match only, so the device callback
    // would later walk to a deleted object.
    for (SpriteRenderData* registered : registry)
        if (registered == data)
        {
            WarningString("Attempt to insert 9Slice RenderData twice");
            return;
        }
    registry.push_back(data);
}

void RemoveFromSlicedRenderDataRegistry(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& registry = SlicedRenderDataRegistry();
    for (size_t i = 0; i < registry.size(); ++i)
        if (registry[i] == data)
        {
            // Returning right after the erase is enough because the add refuses duplicates. A
            // pointer that is not registered is ignored.
            registry.erase(registry.begin() + i);
            return;
        }
}

SpriteRenderData* CreateSlicedRenderData(MemLabelIdentifier label)
{
    // ReleaseSlicedRenderData deletes with the renderer's memory label, so callers must pass that
    // same label here.
    SpriteRenderData* data = TOVAN_NEW_ALIGNED(SpriteRenderData, label, 16)();
    AddToSlicedRenderDataRegistry(data);
    return data;
}

// Draw modes outside 0..2 draw as simple.
bool DrawsOwnMesh(int32_t drawMode)
{
    return drawMode == kSpriteDrawModeSliced || drawMode == kSpriteDrawModeTiled;
}

Vector2f NaturalSize(const Sprite& sprite)
{
    // The rect is divided by the pixels per unit: 200 by 100 at 100 pixels per unit gives a size
    // of (2, 1).
    const Rectf& rect = sprite.GetRect();
    return Vector2f(rect.width / sprite.GetPixelsToUnits(), rect.height / sprite.GetPixelsToUnits());
}

bool IsFinite(const AABB& box)
{
    return std::isfinite(box.m_Center.x) && std::isfinite(box.m_Center.y) && std::isfinite(box.m_Center.z) && std::isfinite(box.m_Extent.x) &&
           std::isfinite(box.m_Extent.y) && std::isfinite(box.m_Extent.z);
}

// The scale that keeps oldExtent * scale on the axis; an axis whose new extent is 0, or whose
// result is not a finite number, keeps its scale.
float ScaleKeepingExtent(float scale, float oldExtent, float newExtent)
{
    if (newExtent == 0.0f)
        return scale;
    // With scale 2, an old extent of 1 and a new one of 0.5, the result is 4, and 4 * 0.5 equals
    // the former 2 * 1.
    const float kept = scale * oldExtent / newExtent;
    return std::isfinite(kept) ? kept : scale;
}

// A flip negates both edges and so swaps their order; without this sorting the extents would come
// out negative.
void MinMax(float a, float b, float& low, float& high)
{
    low = a < b ? a : b;
    high = a < b ? b : a;
}

void CreateSpriteMaskInteractionStates()
{
    CreateSpriteMaskStencilStates();
}
}

// The stored value is left as it is and mapped only for use, so a stored 5 still reads back as 5
// but draws as 0.
int32_t SpriteMaskInteractionForDrawing(int32_t stored)
{
    return stored == kSpriteMaskVisibleInside || stored == kSpriteMaskVisibleOutside ? stored : kSpriteMaskNone;
}

// Only the renderers' own meshes are in the registry; the render data that belongs to the sprites
// is not touched here.
void SpriteRendererReleaseDeviceResources()
{
    for (SpriteRenderData* data : SlicedRenderDataRegistry())
        data->InvalidateMesh();
    ClearSpriteMaskStencilStates();
}

SpriteRenderer::SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererSprite), m_SpriteUserNode(this)
{
    SetCastShadows(0);
    SetReceiveShadows(false);
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Made for each renderer whatever its draw mode, so a later switch to sliced or tiled finds it
    // in place.
    m_SlicedRenderData = CreateSlicedRenderData(label);
}

SpriteRenderer::~SpriteRenderer()
{
    // Does nothing after MainThreadCleanup, which has already released the data and left the
    // pointer null.
    ReleaseSlicedRenderData();
}

SpriteRenderer* SpriteRenderer::FromBase(BaseRenderer* base)
{
    // The type number is tested first because the cast to Renderer relies on it; the class test
    // then guards the second cast.
    if (base == nullptr || base->GetRendererType() != kRendererSprite)
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(base);
    return renderer->Is<SpriteRenderer>() ? static_cast<SpriteRenderer*>(renderer) : nullptr;
}

void SpriteRenderer::InitializeClass()
{
    // Without an update manager only this registration is skipped; the callbacks and bindings
    // below are still set up.
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererSprite, &SpriteRenderer::UpdateTransformsJob, &RendererUpdateManager::PrepareDefaultJobData,
                                      &RendererUpdateManager::PrepareDefaultSingleJobData, &RendererUpdateManager::FinishDefaultJobData);
    // The states exist once graphics are up; the entry stays after clean-up.
    (void)GetGlobalCallbacks().didInitializeEngineGraphics.RegisterOnce(&CreateSpriteMaskInteractionStates);
    // Each later device gets its own states; the meshes and states of one going away are dropped.
    (void)GetGfxDeviceResourceCreationCallbacks().RegisterOnce(&CreateSpriteMaskInteractionStates);
    (void)GetGfxDeviceResourceReleaseCallbacks().RegisterOnce(&SpriteRendererReleaseDeviceResources);
    RegisterSpriteReferenceBinding();
    RegisterSpriteRenderNodeCallbacks();
}

void SpriteRenderer::CleanupClass()
{
    GetGfxDeviceResourceCreationCallbacks().Unregister(&CreateSpriteMaskInteractionStates);
    GetGfxDeviceResourceReleaseCallbacks().Unregister(&SpriteRendererReleaseDeviceResources);
    UnregisterSpriteReferenceBinding();
    UnregisterSpriteRenderNodeCallbacks();
    // The release callback has just been unregistered, so the states have to be dropped by hand
    // here.
    ClearSpriteMaskStencilStates();
}

void SpriteRenderer::ReleaseSlicedRenderData()
{
    if (m_SlicedRenderData == nullptr)
        return;
    // The registry entry goes before the delete, so that the device callback cannot find a freed
    // pointer. The null check above makes a second call harmless.
    RemoveFromSlicedRenderDataRegistry(m_SlicedRenderData);
    TOVAN_DELETE(m_SlicedRenderData, GetMemoryLabel());
    m_SlicedRenderData = nullptr;
}

// Exchanges the data for an empty one to let go of the old vertices. A pointer obtained earlier
// from GetRenderData is dead after this.
void SpriteRenderer::ReplaceSlicedRenderData()
{
    ReleaseSlicedRenderData();
    m_SlicedRenderData = CreateSlicedRenderData(GetMemoryLabel());
}

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Sprite);
    transfer.Transfer(m_Color, "m_Color", kAlignBytesFlag);
    TRANSFER(m_FlipX);
    // Alignment is requested after the second flip only, so the two flips stay adjacent in the
    // stream. The order of the fields and their align flags is part of the serialized layout.
    transfer.Transfer(m_FlipY, "m_FlipY", kAlignBytesFlag);
    TRANSFER(m_DrawMode);
    TRANSFER(m_Size);
    TRANSFER(m_AdaptiveModeThreshold);
    TRANSFER(m_SpriteTileMode);
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", kWasSpriteAssignedFlags | kAlignBytesFlag);
    TRANSFER(m_MaskInteraction);
}

void SpriteRenderer::Reset()
{
    Super::Reset();
    m_DrawMode = kSpriteDrawModeSimple;
    // Set together with the draw mode, so that AwakeFromLoad does not take the reset for a mode
    // change and rescale the transform.
    m_PreviousDrawMode = kSpriteDrawModeSimple;
    m_SpriteTileMode = kSpriteTileModeContinuous;
    m_AdaptiveModeThreshold = 0.5f;
    m_Size = Vector2f(1, 1);
    m_MaskInteraction = kSpriteMaskNone;
}

void SpriteRenderer::SmartReset()
{
    SetMaterialCount(1);
    const Material* pipeline = GetRenderPipelineDefaultMaterial(kRenderPipeline2DMaterial);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // The render pipeline's default material wins, then the one from the graphics settings; with
    // neither, the slot is set to none.
    const InstanceID material = pipeline != nullptr ? pipeline->GetInstanceID() : settings != nullptr ? settings->GetSpritesDefaultMaterial() : kInstanceIDNone;
    SetMaterial(MaterialReference::FromInstanceID(material), 0);
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        m_DrawMode = kSpriteDrawModeSimple;
        UpdateRenderData(true);
    }
    // Bounds in simple mode do not depend on m_Size, so no further update is needed; the value is
    // the starting size for a later sliced or tiled mode.
    if (const Sprite* sprite = ResolveSprite())
        m_Size = NaturalSize(*sprite);
}

void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCustomProperties();
    // Must come before the steps below, which work on m_CachedSprite rather than on the serialized
    // reference.
    RefreshSpriteReference(true);
    bool keep = false;
    if ((int32_t(mode) & 7) == 0)
    {
        // A sprite that arrived through loaded data where none was assigned before starts at its
        // natural size. UpdateRenderData then sets the flag, so later loads keep the size that was
        // chosen.
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = NaturalSize(*m_CachedSprite);
        // m_PreviousDrawMode is not serialized and so still holds the mode from before the new
        // data was read. A difference means the mode came in with that data, and the world size is
        // kept as in SetDrawMode.
        keep = m_DrawMode != m_PreviousDrawMode;
    }
    m_PreviousDrawMode = m_DrawMode;
    // UpdateRenderData waits only where it clears or rebuilds the own mesh. This also finishes a
    // running fill when the loaded mode is simple.
    if (!m_SlicedRenderFence.IsEmpty())
        SyncJobFence(m_SlicedRenderFence);
    UpdateRenderData(keep);
}

void SpriteRenderer::MainThreadCleanup()
{
    // Leaves the sprite's user list first, so the sprite no longer reaches this renderer while it
    // is taken apart.
    m_SpriteUserNode.Unlink();
    Super::MainThreadCleanup();
    // The job holds its own reference on the mesh it fills, but one the job system drops at
    // shut-down would keep it and its record for good: the fill takes microseconds, so it is
    // waited for.
    if (!m_SlicedRenderFence.IsEmpty())
        SyncJobFence(m_SlicedRenderFence);
    ReleaseSlicedRenderData();
}

// Runs in full even if the sprite pointer is the same: RefreshSpriteReference then returns early,
// but the properties and the mesh are still rebuilt from the sprite's present contents.
void SpriteRenderer::OnSpriteChanged()
{
    UpdateCustomProperties();
    RefreshSpriteReference(true);
    UpdateRenderData(false);
}

void SpriteRenderer::RefreshSpriteReference(bool updateBounds)
{
    Sprite* sprite = ResolveSprite();
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    // The node has to leave the old sprite's list before it joins the new one. With no new sprite
    // it stays unlinked.
    m_SpriteUserNode.Unlink();
    if (updateBounds)
        SetLocalBoundsForDrawMode();
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteUserNode);
}

void SpriteRenderer::SetSprite(InstanceID id)
{
    if (id == m_Sprite.GetInstanceID())
        return;
    // Only a step from no sprite to a sprite takes the natural size; replacing one sprite by
    // another keeps m_Size. The test has to precede the assignment to m_Sprite, as it asks about
    // the old reference.
    if (ResolveSprite() == nullptr && id != kInstanceIDNone)
        if (const Sprite* next = PPtr<Sprite>::FromInstanceID(id).Get())
            m_Size = NaturalSize(*next);
    m_Sprite = PPtr<Sprite>::FromInstanceID(id);
    OnSpriteChanged();
}

void SpriteRenderer::SetFlipX(bool flip)
{
    if (flip == m_FlipX)
        return;
    m_FlipX = flip;
    // The vertices stay as they are because flips are applied when drawing. Only the bounds move,
    // which shows when the pivot is off centre.
    SetLocalBoundsForDrawMode();
}

void SpriteRenderer::SetFlipY(bool flip)
{
    if (flip == m_FlipY)
        return;
    m_FlipY = flip;
    SetLocalBoundsForDrawMode();
}

void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    // The raw value is kept, even out of range. Without a sprite the property update does nothing,
    // and the shader value follows once OnSpriteChanged runs for a new sprite.
    m_MaskInteraction = interaction;
    UpdateCustomProperties();
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    // The stored bounds still belong to the old mode at this point; KeepWorldSize compares them
    // with the new mode's to correct the scale.
    m_DrawMode = mode;
    // Only a warning: the mode is changed all the same.
    if (DrawsOwnMesh(mode) && m_CachedSprite != nullptr && (m_CachedSprite->GetRenderData().settingsRaw & kSpriteTightMeshBit) != 0)
        WarningStringObject("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full Rect. To fix this, change "
                            "the Mesh Type in the Sprite's import setting to Full Rect",
                            GetInstanceID());
    UpdateRenderData(true);
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    // World size is not kept here, since that would scale the transform against the size just
    // asked for.
    UpdateRenderData(false);
}

void SpriteRenderer::SetSpriteTileMode(int32_t mode)
{
    if (mode == m_SpriteTileMode)
        return;
    m_SpriteTileMode = mode;
    UpdateRenderData(false);
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    // Changes within a millionth are ignored, as each accepted one can schedule a mesh rebuild.
    if (std::fabs(m_AdaptiveModeThreshold - threshold) <= 1e-6f)
        return;
    m_AdaptiveModeThreshold = threshold;
    UpdateRenderData(false);
}

// The mode is a parameter, but size and flips are the current members. The z extent is fixed for
// sliced and tiled sprites, and no sprite gives an empty box at the origin.
AABB SpriteRenderer::GetSpriteBounds(int32_t drawMode) const
{
    const Sprite* sprite = ResolveSprite();
    if (sprite == nullptr)
        return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (!DrawsOwnMesh(drawMode))
    {
        AABB bounds;
        sprite->GetBounds(bounds, Vector2f(0, 0), m_FlipX, m_FlipY);
        return bounds;
    }
    const float sx = m_FlipX ? -1.0f : 1.0f, sy = m_FlipY ? -1.0f : 1.0f;
    const Vector2f& pivot = sprite->GetPivot();
    float x0, x1, y0, y1;
    // With pivot 0.25 and size 4 the edges are -1 and 3. Flipped they become 1 and -3, sorted to
    // -3 and 1, which gives centre -1 and extent 2.
    MinMax(-pivot.x * m_Size.x * sx, (1.0f - pivot.x) * m_Size.x * sx, x0, x1);
    MinMax(-pivot.y * m_Size.y * sy, (1.0f - pivot.y) * m_Size.y * sy, y0, y1);
    return AABB(Vector3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0.0f), Vector3f((x1 - x0) * 0.5f, (y1 - y0) * 0.5f, kSpriteBoundsDepth));
}

void SpriteRenderer::SetLocalBoundsForDrawMode()
{
    m_Data.localBounds = GetSpriteBounds(m_DrawMode);
    NotifyUpdateManager();
}

void SpriteRenderer::UpdateCustomProperties()
{
    const Sprite* sprite = ResolveSprite();
    // Without a sprite the properties keep their last values.
    if (sprite == nullptr)
        return;
    const Texture2D* texture = sprite->GetRenderData().texture.Get();
    // These zeros stay in place when the sprite has no texture, so the sheet does not go on naming
    // the previous one.
    Vector4f texel(0, 0, 0, 0);
    int32_t textureId = 0;
    if (texture != nullptr)
    {
        const Vector2f size = texture->GetTexelSize();
        texel = Vector4f(size.x, size.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
        textureId = texture->GetTextureID();
    }
    // Out-of-range interactions draw without a mask, so the shader is told the same.
    const float maskEnabled = SpriteMaskInteractionForDrawing(m_MaskInteraction) != kSpriteMaskNone ? 1.0f : 0.0f;
    ShaderPropertySheet& sheet = GetWritableCustomProperties();
    // Room for the three properties set below; raise it when adding one.
    sheet.Reserve(3);
    sheet.SetTextureId(FastPropertyName::FromName("_MainTex"), textureId, kMainTextureDimension, 0);
    sheet.SetVector(FastPropertyName::FromName("_MainTex_TexelSize"), &texel, 0);
    sheet.SetFloat(FastPropertyName::FromName("_MaskInteractionEnabled"), maskEnabled, 0);
    // Has to stay last, so that the hash covers the values just written.
    sheet.ComputeHash();
}

void SpriteRenderer::UpdateRenderData(bool keepWorldSize)
{
    if (m_CachedSprite == nullptr)
    {
        m_WasSpriteAssigned = false;
        if (m_SlicedRenderData == nullptr)
            return;
        if (!m_SlicedRenderFence.IsEmpty())
            SyncJobFence(m_SlicedRenderFence);
        SharedMeshData* shared = m_SlicedRenderData->AcquireSharedData();
        // Read while the reference is held, because the acquired data must not be used after its
        // release below.
        const bool holdsVertices = shared != nullptr && shared->m_VertexData.GetVertexCount() != 0;
        if (shared != nullptr)
            ReleaseSharedMeshData(shared);
        // An own mesh that is already empty is kept instead of being allocated anew. This path
        // leaves bounds alone: RefreshSpriteReference has set them when the sprite went away.
        if (holdsVertices)
            ReplaceSlicedRenderData();
        return;
    }
    m_WasSpriteAssigned = true;
    // Must run before SetLocalBoundsForDrawMode below, which overwrites the old extents that the
    // scale is worked out from.
    if (keepWorldSize)
        KeepWorldSize();
    if (DrawsOwnMesh(m_DrawMode) && m_SlicedRenderData != nullptr)
    {
        // The last build must be done before its mesh is made private for the next one.
        if (!m_SlicedRenderFence.IsEmpty())
            SyncJobFence(m_SlicedRenderFence);
        // The own mesh shows the same picture, so it takes over the sprite's textures at each
        // rebuild.
        const SpriteRenderData& own = m_CachedSprite->GetRenderData();
        m_SlicedRenderData->texture = own.texture;
        m_SlicedRenderData->alphaTexture = own.alphaTexture;
        // The fill may still be running when this returns; anything that reads the mesh has to
        // wait for m_SlicedRenderFence first.
        ScheduleSlicedSpriteMesh(m_SlicedRenderFence, m_SlicedRenderData->AcquireWritableSharedData(), m_Size, m_DrawMode,
                                 m_SpriteTileMode == kSpriteTileModeAdaptive, *m_CachedSprite, m_AdaptiveModeThreshold);
        m_SlicedRenderData->InvalidateMesh();
    }
    // Needs no finished mesh, since the bounds come from the sprite, the size and the flips alone.
    SetLocalBoundsForDrawMode();
    SendTilingPropertyChanged();
}

void SpriteRenderer::KeepWorldSize()
{
    // Old bounds that are not finite give no usable extent, so the scale is left alone.
    if (ResolveSprite() == nullptr || !IsFinite(m_Data.localBounds))
        return;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const AABB next = GetSpriteBounds(m_DrawMode);
    const Vector3f& old = m_Data.localBounds.m_Extent;
    // Only x and y are corrected; z keeps its value. If the natural width is 2 and the tiled width
    // 4, the x extent goes from 1 to 2 and a scale of 1 becomes 0.5.
    Vector3f scale = transform->GetLocalScale();
    scale.x = ScaleKeepingExtent(scale.x, old.x, next.m_Extent.x);
    scale.y = ScaleKeepingExtent(scale.y, old.y, next.m_Extent.y);
    transform->SetLocalScale(scale);
}

void SpriteRenderer::GetSpriteTilingProperty(SpriteTilingProperty& out) const
{
    out.drawMode = m_DrawMode;
    const Sprite* sprite = m_CachedSprite;
    // Without a sprite only the draw mode is filled in; the other fields keep what the caller had
    // there.
    if (sprite == nullptr)
        return;
    const float ppu = sprite->GetPixelsToUnits();
    const Vector4f& border = sprite->GetBorder();
    // Borders are converted to units like the sizes: 16 pixels at 100 pixels per unit become 0.16.
    out.border = Vector4f(border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu);
    out.pivot = sprite->GetPivot();
    out.oldSize = NaturalSize(*sprite);
    out.newSize = m_Size;
    out.adaptiveTiling = m_SpriteTileMode == kSpriteTileModeAdaptive;
    out.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
}

void SpriteRenderer::SendTilingPropertyChanged()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    SpriteTilingProperty property;
    GetSpriteTilingProperty(property);
    // The message carries a pointer to a local, so a receiver must copy what it wants to keep
    // beyond the call.
    MessageData data(kOnSpriteTilingPropertyChange.parameterType, &property);
    SendMessageAny(kOnSpriteTilingPropertyChange, data);
}

// Having no sprite counts as support; otherwise the answer is whether the sprite's mesh is a full
// rect.
bool SpriteRenderer::ShouldSupportTiling() const
{
    return m_CachedSprite == nullptr || (m_CachedSprite->GetRenderData().settingsRaw & kSpriteTightMeshBit) == 0;
}

// In simple mode this is the sprite's own data, so a change made through it reaches the other
// users of that sprite. In the other modes the call can block on the mesh job, and it does not
// upload; PrepareRenderData does.
SpriteRenderData* SpriteRenderer::GetRenderData()
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    if (!DrawsOwnMesh(m_DrawMode))
        return &m_CachedSprite->GetRenderData();
    if (!m_SlicedRenderFence.IsEmpty())
        SyncJobFence(m_SlicedRenderFence);
    return m_SlicedRenderData;
}

// With queryOnly it reports whether drawing could start now, without waiting or uploading;
// otherwise it does the work. A missing sprite is therefore false for a query, but true for a
// prepare, which has nothing to do.
bool SpriteRenderer::PrepareRenderData(bool queryOnly)
{
    if (m_CachedSprite == nullptr)
        return !queryOnly;
    if (!DrawsOwnMesh(m_DrawMode))
    {
        if (queryOnly)
            return m_CachedSprite->IsRenderDataReady();
        m_CachedSprite->PrepareRenderData(true);
        return true;
    }
    if (m_SlicedRenderData == nullptr)
        return false;
    // Both tests are needed: the fence covers the job that writes the vertices, while IsReady
    // covers the render data itself.
    if (queryOnly)
        return m_SlicedRenderData->IsReady() && m_SlicedRenderFence.IsEmpty();
    if (!m_SlicedRenderFence.IsEmpty())
        SyncJobFence(m_SlicedRenderFence);
    // The wait above has to come first, or the upload could read vertices the job is still
    // writing.
    m_SlicedRenderData->UploadMesh();
    // The mesh job wrote the texture coordinates of the cells; a refresh from the positions would
    // undo them, and a flag left set would keep the renderer from the job fills for good.
    m_SlicedRenderData->uvDirty = 0;
    return true;
}

void SpriteRenderer::UpdateTransformsJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The changed transforms may include ones without a sprite renderer, and those are
        // skipped.
        Renderer* renderer = FindRendererOfType(transforms[i], kRendererSprite);
        if (renderer == nullptr)
            continue;
        // Has to precede the masking below, so that a mirror bit set by this call is cleared
        // again.
        UpdateRendererTransformInfo(*renderer, transforms[i], data);
        // Mirroring is the renderer's flips; a negative scale must not turn the device's culling.
        renderer->GetRendererDataForWrite().transformType &= ~uint32_t(kOddNegativeScaleTransform);
    }
}
