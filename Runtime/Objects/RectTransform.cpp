/*
 * Keeps two descriptions of one placement in step: the layout values (anchors, anchored position,
 * size delta, pivot) and the local position plus cached rectangle that follow from them. Layout
 * changes run forward through UpdateRectTransform, which asks the parent for its rectangle, stores
 * the results and descends into the children when the rectangle changed. A local position set from
 * elsewhere arrives as a message at OnTransformChanged, which works backwards to the anchored
 * position. Moves made by the layout carry a flag of their own, so the two directions do not feed
 * each other. m_RectDirty marks a cached rectangle that GetRect must recompute before use.
 */
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"
#include <cstring>

namespace
{
const TransferMetaFlags kRectLocalValueFieldFlag = 0x200000;
// "OnTransformChanged" bits this class reads besides the common ones.
const int32_t kLayoutMadeChange = 0x100;
const int32_t kStoreAnchoredPositionOnly = 0x20;
// Awake modes after which the layout is brought up to date silently.
const int32_t kSilentAwakeModes = 0x1 | 0x4 | 0x8;

// The sprite library fills the sprite layout in the engine's wiring. Driven-property
// reapplication is not built yet: its slot holds a no-op function until it is.
constexpr RectTransformHooks MakeNullRectTransformHooks()
{
    RectTransformHooks hooks{};
    hooks.sendReapplyDrivenProperties = NULL_HOOK(RectTransformHooks, sendReapplyDrivenProperties);
    return hooks;
}
constexpr RectTransformHooks kNullRectTransformHooks = MakeNullRectTransformHooks();
// Initialised from a constant, so the no-op slot is in place before any static constructor runs.
RectTransformHooks s_RectTransformHooks = kNullRectTransformHooks;
const HookSlotName kRectTransformHooksSlots[] = {
    HOOK_SLOT(RectTransformHooks, getSpriteLayout),
    HOOK_SLOT(RectTransformHooks, sendReapplyDrivenProperties),
};
RegisterHookTable s_RectTransformHooksRegistration("RectTransformHooks", s_RectTransformHooks, kRectTransformHooksSlots, &kNullRectTransformHooks);

void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<RectTransform*>(receiver)->OnTransformChanged(data.intValue);
}

void InitializeRectTransformClass()
{
    // Lets data stored under the name m_Position be read into m_AnchoredPosition.
    RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
    // The callback is registered for this class, which is what makes the handler's static_cast
    // valid; the parameter type matches the intValue it reads.
    GetMessageHandler().RegisterMessageCallback(RectTransform::GetTypeStatic(), kOnTransformChanged, &HandleTransformChanged, GetIntMessageParameterType());
}

// Same sign and at most 10 units apart in the last place, or equal as floats (+0 and -0).
bool ApproximatelyEqual(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Splitting off opposite signs first also keeps the subtraction below from overflowing. Near
    // 100 one step is about 0.0000076, so 100.00005 counts as equal to 100 and 100.0001 does not.
    if ((ia < 0) != (ib < 0))
        return a == b;
    int32_t d = ia - ib;
    return d >= -10 && d <= 10;
}

bool ApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return ApproximatelyEqual(a.x, b.x) && ApproximatelyEqual(a.y, b.y);
}
}

RectTransformHooks& GetRectTransformHooks()
{
    return s_RectTransformHooks;
}

IMPLEMENT_OBJECT_CLASS(RectTransform, {.persistentTypeID = 224, .classNamespace = "UI", .callbacks = {.initialize = InitializeRectTransformClass}})
IMPLEMENT_TRANSFERS(RectTransform)

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_AnchorMin, kRectLocalValueFieldFlag);
    TRANSFER_WITH_FLAGS(m_AnchorMax, kRectLocalValueFieldFlag);
    TRANSFER_WITH_FLAGS(m_AnchoredPosition, kRectLocalValueFieldFlag);
    TRANSFER_WITH_FLAGS(m_SizeDelta, kRectLocalValueFieldFlag);
    TRANSFER_WITH_FLAGS(m_Pivot, kRectLocalValueFieldFlag);
    // The rectangle itself is not transferred, so the cached one no longer belongs to the values
    // just read.
    if constexpr (TransferFunction::kIsReading)
        m_RectDirty = true;
}

RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Rect(0, 0, 0, 0)
    , m_AnchorMin(0.5f, 0.5f)
    , m_AnchorMax(0.5f, 0.5f)
    , m_AnchoredPosition(0, 0)
    , m_SizeDelta(100, 100)
    , m_Pivot(0.5f, 0.5f)
    , m_RectDirty(true)
{
}

// Leaves the anchored position alone, since ResetAfterReplacement must not lose it; Reset clears
// it separately. Nothing is laid out here, the rectangle is just marked stale.
void RectTransform::ResetLayoutDefaults()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100, 100);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_RectDirty = true;
}

void RectTransform::Reset()
{
    Super::Reset();
    ResetLayoutDefaults();
    m_AnchoredPosition = Vector2f(0, 0);
}

void RectTransform::ResetAfterReplacement()
{
    Super::ResetAfterReplacement();
    ResetLayoutDefaults();
    SmartReset();
}

// Stores the value raw: no layout runs and no message is sent. The cached rectangle stays valid
// because it is relative to the pivot and does not depend on the anchored position.
void RectTransform::TookOverReplacedValues()
{
    // The replaced transform's local x and y become the anchored position.
    const Vector3f& p = GetSerializedLocalPosition();
    SetAnchoredPositionRaw(Vector2f(p.x, p.y));
}

void RectTransform::SmartReset()
{
    GameObject* go = GetGameObjectPtr();
    const RTTI* spriteRendererType = FindTypeByName("SpriteRenderer");
    Component* renderer = go != nullptr && spriteRendererType != nullptr ? go->QueryComponentByType(spriteRendererType) : nullptr;
    if (renderer == nullptr)
        return;
    Vector2f size, center, extent;
    if (!s_RectTransformHooks.getSpriteLayout(*renderer, size, center, extent))
    {
        // A renderer without a sprite gets a 1 by 1 rectangle, and the pivot is kept.
        if (!ApproximatelyEqual(m_SizeDelta, Vector2f(1, 1)))
        {
            m_SizeDelta = Vector2f(1, 1);
            UpdateRectTransform(true);
        }
        return;
    }
    if (!ApproximatelyEqual(size, m_SizeDelta))
    {
        m_SizeDelta = size;
        UpdateRectTransform(true);
    }
    // Puts the pivot where the sprite's local origin lies within its bounds, as a fraction of the
    // size. With size 2, center 0.5 and extent 1 the bounds run from -0.5 to 1.5, and the pivot is
    // (1 - 0.5) / 2 = 0.25. A zero size would divide by zero, so the pivot is then kept.
    if (size.x != 0 && size.y != 0)
    {
        Vector2f pivot((extent.x - center.x) / size.x, (extent.y - center.y) / size.y);
        if (!ApproximatelyEqual(pivot, m_Pivot))
        {
            m_Pivot = pivot;
            UpdateRectTransform(true);
        }
    }
}

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // One silent bit is enough: mode 4 lays out without messages, while mode 0 or 2 notifies and
    // also reaches the drivers.
    bool notify = (int32_t(mode) & kSilentAwakeModes) == 0;
    UpdateRectTransform(notify);
    if (notify)
        SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Sent when this component alone is being destroyed, not on other deactivations.
    if (operation == kWillDestroySingleComponentDeactivate)
        SendMessageToHierarchy(kOnRectTransformRemoved);
    SendReapplyDrivenProperties();
}

void RectTransform::SendReapplyDrivenProperties()
{
    s_RectTransformHooks.sendReapplyDrivenProperties(*this);
}

// ---- Layout ------------------------------------------------------------------------------------------

void RectTransform::CalculateParentSpaceRect(Vector2f& corner, Vector2f& size)
{
    // Without a RectTransform parent this empty rectangle stays: both anchors fall on the origin
    // and the size is simply the size delta. Otherwise GetRect may first lay out a stale parent,
    // and through it further ancestors.
    Rectf parent(0, 0, 0, 0);
    Transform* father = GetParent();
    if (father != nullptr && father->Is<RectTransform>())
        parent = static_cast<RectTransform*>(father)->GetRect();
    Vector2f anchorMinPos(m_AnchorMin.x * parent.width + parent.x, m_AnchorMin.y * parent.height + parent.y);
    Vector2f anchorMaxPos(m_AnchorMax.x * parent.width + parent.x, m_AnchorMax.y * parent.height + parent.y);
    // The size delta is added to the distance between the anchors. In a parent from -50 to 50,
    // anchors 0 and 1 with size delta -20 give 50 + 50 - 20 = 80; with pivot 0.5 and anchored
    // position 0 the corner is -50 + 10 = -40.
    size = Vector2f(anchorMaxPos.x - anchorMinPos.x + m_SizeDelta.x, anchorMaxPos.y - anchorMinPos.y + m_SizeDelta.y);
    corner = Vector2f(anchorMinPos.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x,
                      anchorMinPos.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y);
}

// Sends no messages itself; the returned bits tell the caller what there is to announce.
uint32_t RectTransform::UpdateRectAndPosition(bool)
{
    uint32_t bits = 0;
    Vector3f local = GetLocalPosition();
    Vector2f corner, size;
    CalculateParentSpaceRect(corner, size);
    // The local position is the pivot's place in the parent's space: corner -40, size 80 and pivot
    // 0.5 give 0. The layout does not govern z, which is carried over.
    Vector2f place(corner.x + size.x * m_Pivot.x, corner.y + size.y * m_Pivot.y);
    if (!(place.x == local.x && place.y == local.y))
    {
        SetLocalPositionWithoutNotification(Vector3f(place.x, place.y, local.z));
        QueueChangedHierarchy();
        bits |= 0x1;
    }
    // Relative to the pivot, so moving the element leaves it unchanged: size 80 with pivot 0.25
    // starts at -20.
    Rectf rect(-size.x * m_Pivot.x, -size.y * m_Pivot.y, size.x, size.y);
    if (!(rect == m_Rect))
    {
        m_Rect = rect;
        bits |= 0x2;
    }
    m_RectDirty = false;
    return bits;
}

void RectTransform::UpdateRectTransform(bool notify)
{
    uint32_t bits = UpdateRectAndPosition(notify);
    // The extra flag makes OnTransformChanged ignore this move; without it the layout's own result
    // would be converted back into an anchored position.
    if ((bits & 0x1) && notify)
        NotifyTransformChanged(kPositionChanged | kLayoutMadeChange);
    // Children are laid out from this rectangle alone, so a mere move ends here.
    if (!(bits & 0x2))
        return;
    // The new rectangle is already stored and marked fresh, so each child reads it through GetRect
    // without starting this layout again.
    for (size_t i = 0; i < GetChildrenCount(); ++i)
    {
        Transform* child = GetChildrenInternal()[i];
        if (child != nullptr && child->Is<RectTransform>())
            static_cast<RectTransform*>(child)->UpdateRectTransform(notify);
    }
    // Sent after the children are laid out, so a receiver that looks at them finds their new
    // rectangles.
    if (notify && GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        SendMessageAny(kOnRectTransformDimensionsChange, data);
    }
}

const Rectf& RectTransform::GetRect()
{
    if (m_RectDirty)
        UpdateRectTransform(false);
    return m_Rect;
}

void RectTransform::OnTransformChanged(int32_t flags)
{
    // Under a new parent the layout values are kept and the position follows from them, even if
    // the position bit is set too.
    if (flags & kParentChanged)
    {
        UpdateRectTransform(true);
        return;
    }
    if (!(flags & kPositionChanged) || (flags & (kLayoutMadeChange | kSiblingOrderChanged)))
        return;
    Vector3f local = GetLocalPosition();
    Vector2f corner, size;
    CalculateParentSpaceRect(corner, size);
    Vector2f place(corner.x + size.x * m_Pivot.x, corner.y + size.y * m_Pivot.y);
    // Inverts the layout: whatever separates the actual position from the computed place is added
    // to the anchored position. With anchored x 10, place 10 and local x 25 it becomes 25, and the
    // layout then yields the position that was set.
    Vector2f anchored(m_AnchoredPosition.x + local.x - place.x, m_AnchoredPosition.y + local.y - place.y);
    if (flags & kStoreAnchoredPositionOnly)
    {
        m_AnchoredPosition = anchored;
        return;
    }
    if (ApproximatelyEqual(anchored, m_AnchoredPosition))
        return;
    m_AnchoredPosition = anchored;
    UpdateRectTransform(true);
}

// The field is one of this object's own members, so the new value must be stored before the layout
// reads it.
void RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value)
{
    if (ApproximatelyEqual(field, value))
        return;
    field = value;
    UpdateRectTransform(true);
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetLayoutValue(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetLayoutValue(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetLayoutValue(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetLayoutValue(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetLayoutValue(m_Pivot, value); }

void RectTransform::CaptureLayoutForReparent(Vector3f& worldPosition, Vector2f& size)
{
    // The rectangle comes first: a stale one triggers a layout that may move this transform, and
    // the world position must be read after that. The size is copied because the reference follows
    // later layouts.
    const Rectf& rect = GetRect();
    size = Vector2f(rect.width, rect.height);
    worldPosition = GetPosition();
}

void RectTransform::RestoreLayoutAfterReparent(const Vector3f& worldPosition, const Vector2f& size, bool notify)
{
    Vector2f corner, current;
    CalculateParentSpaceRect(corner, current);
    // Changing the size delta changes the size by the same amount under any anchors: to keep 80
    // where the new parent gives 120, it drops by 40.
    m_SizeDelta.x += size.x - current.x;
    m_SizeDelta.y += size.y - current.y;
    // Places the element with its corrected size, so that the remaining world offset can be
    // measured.
    UpdateRectAndPosition(false);
    Vector3f now = GetPosition();
    Vector3f d(worldPosition.x - now.x, worldPosition.y - now.y, worldPosition.z - now.z);
    Transform* space = GetParent() != nullptr ? GetParent() : this;
    // The offset is a direction, so the matrix's translation is left out. It is turned into the
    // parent's space, where anchored positions are measured; world z contributes through rotation,
    // but no local z is corrected.
    Matrix4x4f m = space->GetWorldToLocalMatrix();
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectTransform(notify);
}

void RectTransform::GetLocalCorners(Vector3f corners[4])
{
    const Rectf& r = GetRect();
    corners[0] = Vector3f(r.x, r.y, 0);
    corners[1] = Vector3f(r.x, r.y + r.height, 0);
    corners[2] = Vector3f(r.x + r.width, r.y + r.height, 0);
    corners[3] = Vector3f(r.x + r.width, r.y, 0);
}

void RectTransform::GetWorldCorners(Vector3f corners[4])
{
    // Must precede TransformPoint: fetching the corners may run a pending layout that moves this
    // transform.
    GetLocalCorners(corners);
    for (int i = 0; i < 4; ++i)
        corners[i] = TransformPoint(corners[i]);
}
