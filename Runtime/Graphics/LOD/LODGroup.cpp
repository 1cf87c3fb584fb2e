/*
 * Keeps a group's stored levels, its record in the LOD group manager and the group pointers of its
 * renderers in step. A manager index of 0 means unregistered, and the setters leave the manager
 * alone in that state. Registration takes an index first and binds the renderers second; removal
 * unbinds first and gives up the index last. A change of levels, size or reference point renews
 * both record and bindings, while a change of fading renews the record only. Recalculating the
 * bounds derives size and reference point from the renderers' boxes.
 */
#include "Runtime/Graphics/LOD/LODGroup.h"
#include <cmath>
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(LODGroup, {.persistentTypeID = 205})
IMPLEMENT_TRANSFERS(LODGroup)

namespace
{
// Stored-form meta flags: the reference point is an element struct; the enabled flag is hidden.
const TransferMetaFlags kElementStructFlag = 0x200000;

// Level 0 is bit 0 and level 3 gives 8. A level above 7 would vanish in the cast to eight bits, so
// callers keep the level below GetLODCount.
uint8_t LODBit(uint32_t level)
{
    return uint8_t(1u << level);
}

// Both comparisons are false for NaN, which comes back unchanged.
float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Grows the running bounds to cover the box. Starting from min at +infinity and max at -infinity,
// the first box simply replaces both.
void WidenBy(const AABB& box, Vector3f& min, Vector3f& max)
{
    const Vector3f low = box.m_Center - box.m_Extent;
    const Vector3f high = box.m_Center + box.m_Extent;
    min = Vector3f(std::fmin(min.x, low.x), std::fmin(min.y, low.y), std::fmin(min.z, low.z));
    max = Vector3f(std::fmax(max.x, high.x), std::fmax(max.y, high.y), std::fmax(max.z, high.z));
}

void CenterAndSize(const Vector3f& min, const Vector3f& max, Vector3f& center, float& size)
{
    const float inf = std::numeric_limits<float>::infinity();
    // These inverted infinities are what CalculateLocalBounds starts from, so they remain when no
    // renderer contributed. Averaging them would give NaN, hence the fixed centre and size.
    if ((min.x == inf && min.y == inf && min.z == inf) || (max.x == -inf && max.y == -inf && max.z == -inf))
    {
        center = Vector3f(0.0f, 0.0f, 0.0f);
        size = 1.0f;
        return;
    }
    center = (min + max) * 0.5f;
    const Vector3f extent = (max - min) * 0.5f;
    // The size is the longest full edge. For min (-1, 0, 0) and max (3, 2, 1) the extent is (2, 1,
    // 0.5), so the centre is (1, 1, 0.5) and the size 4.
    size = std::fmax(2.0f * extent.x, std::fmax(2.0f * extent.y, 2.0f * extent.z));
}
}

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_LocalReferencePoint(0.0f, 0.0f, 0.0f), m_Size(1.0f), m_FadeMode(kLODFadeModeNone), m_AnimateCrossFading(false),
      m_LODs(kMemDynamicArray), m_LODGroupIndex(0), m_Enabled(true), m_CachedRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup() = default;

// Reads the old list under the same field name but with the old element layout, then lifts the
// first level's fade mode to the whole group. An old mode other than 1 or 2 leaves m_FadeMode as
// Transfer has just read it, and an empty old list leaves m_LODs untouched.
template<class TransferFunction>
void LODGroup::ConvertOldLODs(TransferFunction& transfer)
{
    dynamic_array<LODStruct50> old(kMemTempAlloc);
    transfer.Transfer(old, "m_LODs", kAlignBytesFlag);
    if (old.empty())
        return;
    m_LODs.clear();
    m_LODs.resize_initialized(old.size());
    for (size_t i = 0; i < old.size(); ++i)
    {
        m_LODs[i].screenRelativeHeight = old[i].screenRelativeHeight;
        m_LODs[i].fadeTransitionWidth = old[i].fadeTransitionWidth;
        m_LODs[i].renderers = old[i].renderers;
    }
    // The old per-level modes numbered cross-fading and percentage the other way round.
    if (old[0].fadeMode == 2)
        m_FadeMode = kLODFadeModeCrossFade;
    else if (old[0].fadeMode == 1)
        m_FadeMode = kLODFadeModePercentage;
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 2 is the layout with one fade mode for the group; data marked 1 or lower goes
    // through ConvertOldLODs.
    transfer.SetVersion(2);
    TRANSFER_WITH_FLAGS(m_LocalReferencePoint, kElementStructFlag);
    TRANSFER(m_Size);
    TRANSFER(m_FadeMode);
    TRANSFER_WITH_FLAGS(m_AnimateCrossFading, kAlignBytesFlag);
    bool converted = false;
    // For every other transfer type this branch is discarded at compile time, so those types need
    // no version query and use the current layout.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            ConvertOldLODs(transfer);
            converted = true;
        }
    // After a conversion the list must not be transferred again, since the stored elements do not
    // have the layout of LOD.
    if (!converted)
        TRANSFER_WITH_FLAGS(m_LODs, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Enabled, kHideInEditorMask | kAlignBytesFlag);
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::SmartReset()
{
    Super::SmartReset();
    const float heights[] = {0.6f, 0.3f, 0.1f};
    // The default levels are appended, so they form the whole list only if it was empty, as it is
    // after Reset. Their heights decrease, as CheckLODs demands.
    for (float height : heights)
    {
        LOD level;
        level.screenRelativeHeight = height;
        m_LODs.push_back(level);
    }
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Level masks have eight bits, so surplus stored levels are cut from the end.
    if (m_LODs.size() > size_t(kMaximumLODLevels))
        m_LODs.resize_initialized(kMaximumLODLevels);
}

// The clamp holds even on a list that CheckConsistency has not yet trimmed, which keeps the loops
// using this count within the mask bits.
uint32_t LODGroup::GetLODCount() const
{
    return m_LODs.size() < size_t(kMaximumLODLevels) ? uint32_t(m_LODs.size()) : uint32_t(kMaximumLODLevels);
}

bool LODGroup::IsActiveInHierarchy() const
{
    // A component without a game object counts as inactive and is therefore not registered.
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

void LODGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading may have changed any field under an existing registration, so the old one is dropped
    // and a new one made. The index can differ afterwards.
    if (m_LODGroupIndex != 0)
        RemoveFromManager();
    if (IsActiveInHierarchy() && m_Enabled)
        AddToManager();
    if (m_LODGroupIndex != 0)
        SyncLODGroupManager();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // The flag is written first because the registration test below reads it. Enabling a group on
    // an inactive object only stores the flag; a later AwakeFromLoad with the object active
    // registers it.
    m_Enabled = enabled;
    if (m_LODGroupIndex != 0)
        RemoveFromManager();
    if (IsActiveInHierarchy() && m_Enabled)
        AddToManager();
}

void LODGroup::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Only the registration ends here. m_Enabled keeps its value, so AwakeFromLoad can register
    // the group again.
    if (m_LODGroupIndex != 0)
        RemoveFromManager();
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    // Without a transform the local point serves as the world point.
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSpaceScale() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return 1.0f;
    const Vector3f scale = transform->GetLossyScale();
    // The largest absolute axis counts, so mirroring never makes a size negative. A scale of (1,
    // -3, 2) gives 3, and a group of size 2 then has world size 6.
    return std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
}

void LODGroup::AddToManager()
{
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr)
        return;
    // Binding writes the index into the renderers' scene nodes, so it has to wait until the
    // manager has returned one. An index of 0 is treated as not registered and binds nothing.
    m_LODGroupIndex = manager->AddLODGroup(*this, GetWorldReferencePoint(), true, GetWorldSpaceSize());
    if (m_LODGroupIndex != 0)
        RegisterCachedRenderers();
}

void LODGroup::RemoveFromManager()
{
    if (m_LODGroupIndex == 0)
        return;
    // Unbinding comes first, so that no cached renderer still points to the group when its record
    // goes. The index is zeroed even if there is no manager, and a second call then returns at
    // once.
    ClearCachedRenderers();
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->RemoveLODGroup(m_LODGroupIndex);
    m_LODGroupIndex = 0;
}

// Claims each listed renderer that has no group yet. A renderer listed in two levels is met the
// second time with this group as owner, so it is neither cached twice nor warned about. One owned
// by another group stays there.
void LODGroup::RegisterCachedRenderers()
{
    const uint32_t count = GetLODCount();
    for (uint32_t level = 0; level < count; ++level)
        for (const LODRenderer& entry : m_LODs[level].renderers)
        {
            // Empty slots are passed over before the reference is resolved; a reference that
            // resolves to nothing is skipped just below.
            if (entry.renderer.GetInstanceID() == kInstanceIDNone)
                continue;
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                m_CachedRenderers.push_back(renderer);
            }
            else if (owner != this)
                LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, renderer->GetInstanceID(),
                             "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').", renderer->GetName(), GetName(), owner->GetName());
        }
    // The node gets the bits of every level that lists the renderer.
    for (Renderer* renderer : m_CachedRenderers)
        renderer->RefreshLODGroupNode();
}

void LODGroup::ClearCachedRenderers()
{
    for (Renderer* renderer : m_CachedRenderers)
    {
        // The group pointer is cleared before the refresh, so that the refresh already finds the
        // renderer without a group.
        renderer->SetLODGroup(nullptr);
        renderer->RefreshLODGroupNode();
    }
    m_CachedRenderers.clear();
}

void LODGroup::SyncLODGroupManager()
{
    RefreshManagerRecord();
    // Letting go of all renderers before claiming again releases those that have left the levels
    // and renews the level bits of those that stay.
    ClearCachedRenderers();
    RegisterCachedRenderers();
}

void LODGroup::SetLODGroupIndex(uint32_t index)
{
    m_LODGroupIndex = index;
    // The scene nodes hold a copy of the index, so each bound renderer must be refreshed when it
    // changes.
    for (Renderer* renderer : m_CachedRenderers)
        renderer->RefreshLODGroupNode();
}

// Compares instance ids, so no reference has to be resolved. A renderer listed in levels 0 and 2
// gets the mask 1 | 4 = 5, one listed nowhere gets 0. The break ends the search of one level only.
void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint8_t& mask) const
{
    index = m_LODGroupIndex;
    mask = 0;
    const InstanceID id = renderer.GetInstanceID();
    const uint32_t count = GetLODCount();
    for (uint32_t level = 0; level < count; ++level)
        for (const LODRenderer& entry : m_LODs[level].renderers)
            if (entry.renderer.GetInstanceID() == id)
            {
                mask |= LODBit(level);
                break;
            }
}

void LODGroup::RemoveFromCachedRenderers(Renderer& renderer)
{
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
        if (m_CachedRenderers[i] == &renderer)
        {
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B. One match is enough, as registration caches a renderer once.
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
}

void LODGroup::SetLODs(const LOD* levels, uint32_t count)
{
    const uint32_t used = count < uint32_t(kMaximumLODLevels) ? count : uint32_t(kMaximumLODLevels);
    // The list is emptied before the copy, so the levels passed in must not be the group's own.
    // Heights and widths are stored unchecked, and the bounds are left as they were.
    m_LODs.clear();
    for (uint32_t i = 0; i < used; ++i)
        m_LODs.push_back(levels[i]);
    if (m_LODGroupIndex != 0)
        SyncLODGroupManager();
}

// A count of -1 gives 0, 5 gives 5, and 12 gives 8 with a warning.
uint32_t LODGroup::ClampLODCount(int64_t count)
{
    if (count <= 0)
        return 0;
    if (count > int64_t(kMaximumLODLevels))
    {
        WarningStringFormat("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", kMaximumLODLevels);
        return uint32_t(kMaximumLODLevels);
    }
    return uint32_t(count);
}

bool LODGroup::CheckLODs(dynamic_array<LOD>& levels)
{
    if (ClampLODCount(int64_t(levels.size())) < levels.size())
        levels.resize_initialized(kMaximumLODLevels);
    for (size_t i = 0; i < levels.size(); ++i)
    {
        LOD& level = levels[i];
        level.screenRelativeHeight = Clamp01(level.screenRelativeHeight);
        // The comparison uses clamped heights: 1.5 followed by 1.2 becomes 1 and 1 and is refused.
        // A refused list stays partly clamped, since the changes are made in place.
        if (i > 0 && level.screenRelativeHeight >= levels[i - 1].screenRelativeHeight)
        {
            ErrorString("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.");
            return false;
        }
        level.fadeTransitionWidth = Clamp01(level.fadeTransitionWidth);
    }
    return true;
}

bool LODGroup::SetLODsChecked(const LOD* levels, uint32_t count)
{
    // The checks alter their list, so they run on a copy; a refusal then leaves both the caller's
    // levels and the group as they were.
    dynamic_array<LOD> checked(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
        checked.push_back(levels[i]);
    if (!CheckLODs(checked))
        return false;
    SetLODs(checked.data(), uint32_t(checked.size()));
    RecalculateBounds();
    return true;
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    if (m_LODGroupIndex != 0)
        SyncLODGroupManager();
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    if (m_LODGroupIndex != 0)
        SyncLODGroupManager();
}

// Enough for the fade settings, which do not affect which renderers are bound or their level bits.
void LODGroup::RefreshManagerRecord()
{
    if (m_LODGroupIndex != 0)
        if (LODGroupManager* manager = GetLODGroupManager())
            manager->UpdateLODGroupParameters(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
}

void LODGroup::SetFadeMode(int32_t mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    RefreshManagerRecord();
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (animate == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = animate;
    RefreshManagerRecord();
}

void LODGroup::ForceLOD(int32_t index)
{
    if (index >= int32_t(GetLODCount()))
    {
        WarningStringObject("SetLODs: Attempting to force a LOD outside the number available LODs", GetInstanceID());
        return;
    }
    // The forced level is kept in the manager's record and not in the group, so an unregistered
    // group has no place for it.
    if (m_LODGroupIndex == 0)
    {
        WarningStringObject("SetLODs: Attempting to force a LOD on a disabled LODGroup", GetInstanceID());
        return;
    }
    // Index 2 gives the mask 4; a negative index passes the range test above and gives 0.
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->GetRecord(m_LODGroupIndex).forcedLODMask = index < 0 ? 0 : LODBit(uint32_t(index));
}

void LODGroup::CalculateLocalBounds(Vector3f& min, Vector3f& max) const
{
    const float inf = std::numeric_limits<float>::infinity();
    min = Vector3f(inf, inf, inf);
    max = Vector3f(-inf, -inf, -inf);
    GameObject* go = GetGameObjectPtr();
    Transform* own = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    // The bounds then stay inverted, which CenterAndSize turns into its default.
    if (own == nullptr)
        return;
    const Matrix4x4f worldToGroup = own->GetWorldToLocalMatrix();
    const uint32_t count = GetLODCount();
    for (uint32_t level = 0; level < count; ++level)
        for (const LODRenderer& entry : m_LODs[level].renderers)
        {
            if (entry.renderer.GetInstanceID() == kInstanceIDNone)
                continue;
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            Renderer* first = renderer->GetGameObject().QueryComponent<Renderer>();
            if (first == nullptr)
                continue;
            const RendererData& data = first->GetTransformInfo();
            const Vector3f extent = data.localBounds.m_Extent;
            // A box without any extent is left out, as its centre alone would still widen the
            // bounds.
            if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
                continue;
            Transform& renderTransform = first->GetRenderTransform();
            Matrix4x4f toRenderSpace;
            // The world matrix followed by the inverse of the render transform leaves only what
            // that matrix adds to the transform. The second product then carries the box from
            // render space through world space into the group's space.
            MultiplyMatrices3x4(renderTransform.GetWorldToLocalMatrix(), data.worldMatrix, toRenderSpace);
            const AABB inRenderSpace = TransformAABB(data.localBounds, toRenderSpace);
            Matrix4x4f toGroup;
            MultiplyMatrices3x4(worldToGroup, renderer->GetRenderTransform().GetLocalToWorldMatrix(), toGroup);
            WidenBy(TransformAABBCorners(inRenderSpace, toGroup), min, max);
        }
}

void LODGroup::RecalculateBounds()
{
    Vector3f min, max, center;
    float size;
    CalculateLocalBounds(min, max);
    CenterAndSize(min, max, center, size);
    // Both setters synchronise a registered group themselves, so nothing has to follow them.
    SetLocalReferencePoint(center);
    SetSize(size);
}

bool LODGroup::HasBoundsChanged()
{
    Vector3f min, max, center;
    float size;
    CalculateLocalBounds(min, max);
    CenterAndSize(min, max, center, size);
    const Vector3f d = center - m_LocalReferencePoint;
    // The squared distance is compared with the squared tolerance, which saves a root. With an
    // equal size, a centre shifted by 0.00002 counts as changed and one shifted by 0.000005 does
    // not. A NaN fails the test for sameness and so counts as changed.
    const bool centerSame = d.x * d.x + d.y * d.y + d.z * d.z <= 1e-5f * 1e-5f;
    return !(centerSame && std::fabs(size - m_Size) <= 1e-6f);
}
