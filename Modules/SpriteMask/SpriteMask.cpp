/*
 * Keeps a sprite mask's sorting range, sprite link and shader properties in step with its
 * settings. Setters change a field and then rebuild what depends on it: sorting setters go through
 * ClampSortingRange and UpdateSortingKey into the two packed sorting entries, while sprite and
 * cutoff setters go through UpdateCustomProperties into the property sheet. RefreshSpriteReference
 * moves the mask's node from the old sprite's users to the new one's, which is how sprite changes
 * reach OnSpriteChanged. Class initialization hooks the shared material, write states and render
 * nodes into the graphics callbacks.
 */
#include "Modules/SpriteMask/SpriteMask.h"

#include <cmath>
#include "Modules/SpriteMask/SpriteMaskRenderNodes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceResourceCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SpriteMask, {.persistentTypeID = 331,
                                    .callbacks = {.initialize = SpriteMask::InitializeClass, .cleanup = SpriteMask::CleanupClass}})
IMPLEMENT_TRANSFERS(SpriteMask)

namespace
{
// Bits 44 to 63 hold the sorting group index, bits 32 to 43 the order in the group and the low 32
// bits the key. Here the group index is all ones, the order 0, and the key 0x80008000 is that of
// layer 0, order 0.
const uint64_t kDefaultSortingEntry = 0xFFFFF00080008000ull;
const TransferMetaFlags kCustomRangeFlags = 0x800000;
const int32_t kMainTextureDimension = 2;
InstanceID s_MaskMaterial = kInstanceIDNone;

// Adding 0x8000 maps the signed range onto an unsigned one in the same order, so keys compare as
// plain integers with the layer first. Layer -1, order 5 gives 0x7FFF8005, below layer 0, order 0
// at 0x80008000.
uint32_t SortingKey(int16_t layer, int16_t order)
{
    return (uint32_t(uint16_t(layer + 0x8000)) << 16) | uint32_t(uint16_t(order + 0x8000));
}

// Replaces the key and keeps the group index and order in the upper half.
uint64_t WithKey(uint64_t entry, uint32_t key)
{
    return (entry & 0xFFFFFFFF00000000ull) | key;
}

// Id 0 is accepted even without a tag manager; other ids need one that knows them.
bool IsValidSortingLayerID(int32_t id)
{
    const TagManager* tags = GetTagManager();
    return id == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(uint32_t(id)));
}

int32_t SortingLayerIDFromValue(int16_t value)
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromValue(value)) : 0;
}
}

InstanceID GetSpriteMaskMaterial()
{
    return s_MaskMaterial;
}

void SetSpriteMaskMaterial(InstanceID material)
{
    s_MaskMaterial = material;
}

SpriteMask::SpriteMask(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererSpriteMask), m_SpriteUserNode(this), m_SortingEntries{kDefaultSortingEntry, kDefaultSortingEntry}
{
}

SpriteMask::~SpriteMask() = default;

SpriteMask* SpriteMask::FromBase(BaseRenderer* renderer)
{
    // The type number is checked first because the downcast to Renderer below is valid only for
    // component renderers.
    if (renderer == nullptr || renderer->GetRendererType() != kRendererSpriteMask)
        return nullptr;
    // Type 10 is given only by the component classes, all of them Renderers.
    Renderer* component = static_cast<Renderer*>(renderer);
    return component->Is<SpriteMask>() ? static_cast<SpriteMask*>(component) : nullptr;
}

void SpriteMask::InitializeClass()
{
    // Without an update manager only the transform job goes unregistered; the graphics callbacks
    // below are added either way.
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererSpriteMask, &SpriteMask::UpdateTransformsJob, &RendererUpdateManager::PrepareDefaultJobData,
                                      &RendererUpdateManager::PrepareDefaultSingleJobData, &RendererUpdateManager::FinishDefaultJobData);
    // The material and states exist once the graphics managers are loaded; the entry stays
    // after clean-up.
    (void)GetGlobalCallbacks().didLoadGraphicsManagers.RegisterOnce(&OnSpriteMaskGraphicsInitialized);
    (void)GetGfxDeviceResourceCreationCallbacks().RegisterOnce(&CreateSpriteMaskWriteStates);
    (void)GetGfxDeviceResourceReleaseCallbacks().RegisterOnce(&ForgetSpriteMaskWriteStates);
    RegisterSpriteMaskRenderNodeCallbacks();
}

void SpriteMask::CleanupClass()
{
    GetGfxDeviceResourceCreationCallbacks().Unregister(&CreateSpriteMaskWriteStates);
    GetGfxDeviceResourceReleaseCallbacks().Unregister(&ForgetSpriteMaskWriteStates);
    UnregisterSpriteMaskRenderNodeCallbacks();
    // Called directly because the release callback, just unregistered, will no longer do it.
    ForgetSpriteMaskWriteStates();
    s_MaskMaterial = kInstanceIDNone;
}

template<class TransferFunction>
void SpriteMask::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the fields in serialized data, so moving one
    // changes the layout.
    Super::Transfer(transfer);
    TRANSFER(m_Sprite);
    TRANSFER(m_MaskAlphaCutoff);
    transfer.Transfer(m_FrontSortingLayer, "m_FrontSortingLayer", kHideInEditorMask);
    transfer.Transfer(m_BackSortingLayer, "m_BackSortingLayer", kHideInEditorMask);
    transfer.Transfer(m_FrontSortingOrder, "m_FrontSortingOrder", kHideInEditorMask);
    transfer.Transfer(m_BackSortingOrder, "m_BackSortingOrder", kHideInEditorMask);
    transfer.Transfer(m_IsCustomRangeActive, "m_IsCustomRangeActive", kCustomRangeFlags);
    // Pads after the one-byte flag, so that whatever is transferred next starts aligned.
    transfer.Align();
}

// ---- Lifecycle -------------------------------------------------------------------------------------

void SpriteMask::MainThreadCleanup()
{
    // Taken off the sprite's user list first, so the sprite keeps no node that points to a mask
    // being cleaned up.
    m_SpriteUserNode.Unlink();
    Super::MainThreadCleanup();
}

void SpriteMask::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // With bit 0x20 set, the property sheet and the sprite link stay as they are.
    if ((mode & 0x20) != 0)
        return;
    UpdateCustomProperties();
    RefreshSpriteReference(true);
}

void SpriteMask::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN becomes 0; other values are brought into [0, 1], so 1.7 becomes 1.
    m_MaskAlphaCutoff = std::isnan(m_MaskAlphaCutoff) ? 0.0f : std::fmin(std::fmax(m_MaskAlphaCutoff, 0.0f), 1.0f);
    ClampSortingRange();
}

void SpriteMask::Reset()
{
    Super::Reset();
    m_Sprite = PPtr<Sprite>();
    m_CachedSprite = nullptr;
    m_MaskAlphaCutoff = 0.2f;
}

void SpriteMask::SmartReset()
{
    ResetMaterialList();
    SetMaterialCount(1);
    SetMaterial(MaterialReference::FromInstanceID(s_MaskMaterial), 0);
    // Turned off before the layers and orders are reset, so the setters below rebuild the keys
    // with the full range.
    if (m_IsCustomRangeActive)
    {
        m_IsCustomRangeActive = false;
        UpdateSortingKey();
    }
    const TagManager* tags = GetTagManager();
    const int32_t defaultLayer = tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromName(core::string("Default"))) : 0;
    // The front end goes first because the back end is clamped to it. With the front still at
    // layer -3, a back layer set to 0 would be pulled down to -3 and stay there.
    for (int32_t node : {kFrontEntry, kBackEntry})
    {
        SetSortingLayerID(defaultLayer, node);
        if (node == kFrontEntry)
            SetFrontSortingOrder(0);
        else
            SetBackSortingOrder(0);
    }
}

// ---- Sorting ---------------------------------------------------------------------------------------

void SpriteMask::ClampSortingRange()
{
    // Only the back end gives way. Front (1, 3) with back (2, 9) becomes back (1, 3): the layer
    // drops to 1, and the orders are then compared because the layers match. In different layers
    // the orders don't matter.
    m_BackSortingLayer = std::min(m_FrontSortingLayer, m_BackSortingLayer);
    if (m_BackSortingLayer == m_FrontSortingLayer)
        m_BackSortingOrder = std::min(m_FrontSortingOrder, m_BackSortingOrder);
}

void SpriteMask::UpdateSortingKey()
{
    Renderer::UpdateSortingKey();
    ClampSortingRange();
    // Without a custom range the keys are the largest and smallest possible, so the mask encloses
    // every other key.
    const uint32_t front = m_IsCustomRangeActive ? SortingKey(m_FrontSortingLayer, m_FrontSortingOrder) : 0xFFFFFFFFu;
    const uint32_t back = m_IsCustomRangeActive ? SortingKey(m_BackSortingLayer, m_BackSortingOrder) : 0u;
    m_SortingEntries[1] = WithKey(m_SortingEntries[1], front);
    m_SortingEntries[0] = WithKey(m_SortingEntries[0], back);
    // The shift leaves just the 20-bit group index. If either entry belongs to a group, the group
    // has to be refreshed for the new keys.
    const bool grouped = (m_SortingEntries[0] >> 44) != kNoSortingGroup || (m_SortingEntries[1] >> 44) != kNoSortingGroup;
    if (grouped)
        GetRendererHooks().refreshSortingGroup(*this);
}

void SpriteMask::SetSortingEntryGroupIndex(uint32_t index, int32_t entry)
{
    uint64_t& word = m_SortingEntries[EntryIndex(entry)];
    // Clears the top 20 bits and keeps the order and key below them; index bits above the
    // twentieth are dropped.
    word = (word & 0x00000FFFFFFFFFFFull) | (uint64_t(index & 0xFFFFFu) << 44);
}

void SpriteMask::SetSortingEntryGroupOrder(uint32_t order, int32_t entry)
{
    uint64_t& word = m_SortingEntries[EntryIndex(entry)];
    // Replaces bits 32 to 43 alone. An order that needs more than 12 bits is cut, so 0x1005 is
    // stored as 5.
    word = (word & ~(0xFFFull << 32)) | (uint64_t(order & 0xFFFu) << 32);
}

void SpriteMask::SetSortingLayerID(int32_t id, int32_t node)
{
    // An unknown id is logged and leaves the mask unchanged.
    FAIL_RETURN_IF(!IsValidSortingLayerID(id),
                   "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : %d Node : %d",
                   id, node);
    const TagManager* tags = GetTagManager();
    // The layer's sorting value is stored, not its unique id, since the keys have to compare by
    // layer order. The getters translate it back.
    const int16_t value = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0);
    (node == kFrontEntry ? m_FrontSortingLayer : m_BackSortingLayer) = value;
    ClampSortingRange();
    UpdateSortingKey();
}

int32_t SpriteMask::GetFrontSortingLayerID() const
{
    return SortingLayerIDFromValue(m_FrontSortingLayer);
}

int32_t SpriteMask::GetBackSortingLayerID() const
{
    return SortingLayerIDFromValue(m_BackSortingLayer);
}

void SpriteMask::SetFrontSortingOrder(int32_t order)
{
    // Compared after the cut to 16 bits, so 65536 counts as 0.
    if (m_FrontSortingOrder == int16_t(order))
        return;
    m_FrontSortingOrder = int16_t(order);
    ClampSortingRange();
    UpdateSortingKey();
}

void SpriteMask::SetBackSortingOrder(int32_t order)
{
    if (m_BackSortingOrder == int16_t(order))
        return;
    // May be lowered again by the clamp: with both ends in one layer and the front order at 3,
    // setting 9 leaves 3.
    m_BackSortingOrder = int16_t(order);
    ClampSortingRange();
    UpdateSortingKey();
}

void SpriteMask::SetIsCustomRangeActive(bool active)
{
    if (m_IsCustomRangeActive == active)
        return;
    // The stored layers and orders survive while the range is off, so turning it on again brings
    // the same range back.
    m_IsCustomRangeActive = active;
    UpdateSortingKey();
}

// ---- Sprite ----------------------------------------------------------------------------------------

void SpriteMask::SetSprite(InstanceID sprite)
{
    if (sprite == m_Sprite.GetInstanceID())
        return;
    m_Sprite = PPtr<Sprite>::FromInstanceID(sprite);
    RefreshSpriteReference(true);
    UpdateCustomProperties();
}

void SpriteMask::SetAlphaCutoff(float cutoff)
{
    // Skips rebuilding the sheet and its hash for a change too small to matter.
    if (std::fabs(m_MaskAlphaCutoff - cutoff) <= 1e-6f)
        return;
    m_MaskAlphaCutoff = cutoff < 0.0f ? 0.0f : (cutoff > 1.0f ? 1.0f : cutoff);
    UpdateCustomProperties();
}

AABB SpriteMask::GetSpriteBounds() const
{
    // The empty box is the result when there is no live sprite to fill it.
    AABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (const Sprite* sprite = m_Sprite.Get())
        sprite->GetBounds(bounds, Vector2f(0, 0), false, false);
    return bounds;
}

void SpriteMask::UpdateCustomProperties()
{
    const Sprite* sprite = m_Sprite.Get();
    // Without a live sprite the sheet keeps its current contents.
    if (sprite == nullptr)
        return;
    const Texture2D* texture = sprite->GetRenderData().texture.Get();
    ShaderPropertySheet& sheet = GetWritableCustomProperties();
    sheet.Reserve(2);
    // A sprite without a texture still sets the property, with texture id 0.
    sheet.SetTextureId(FastPropertyName::FromName("_MainTex"), texture != nullptr ? texture->GetTextureID() : 0, kMainTextureDimension, 0);
    sheet.SetFloat(FastPropertyName::FromName("_Cutoff"), m_MaskAlphaCutoff, 0);
    // Hashed last, once both values are in the sheet.
    sheet.ComputeHash();
}

void SpriteMask::OnSpriteChanged()
{
    UpdateCustomProperties();
    RefreshSpriteReference(true);
}

void SpriteMask::RefreshSpriteReference(bool updateBounds)
{
    Sprite* sprite = m_Sprite.Get();
    // A matching pointer ends the call, also when both are null. ClearCachedSprite nulls the
    // cached one, so the next call with a live sprite links the node again.
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    // The node leaves the old sprite's list before it joins the new one's, and stays unlinked when
    // the new sprite is null.
    m_SpriteUserNode.Unlink();
    if (updateBounds)
    {
        // Without a sprite the local bounds become the zero box; the update manager is told after
        // the new bounds are in place.
        m_Data.localBounds = GetSpriteBounds();
        NotifyUpdateManager();
    }
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteUserNode);
}

void SpriteMask::UpdateTransformsJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    // Transforms for which no sprite mask renderer is found are skipped.
    for (uint32_t i = 0; i < count; ++i)
        if (Renderer* renderer = FindRendererOfType(transforms[i], kRendererSpriteMask))
            UpdateRendererTransformInfo(*renderer, transforms[i], data);
}
