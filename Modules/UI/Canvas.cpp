/*
 * Places each canvas in the scene's canvas tree and works out which settings apply to it. A root
 * canvas, or one that overrides sorting, stands in the CanvasManager's list; other nested canvases
 * stand in their parent's m_NestedCanvases. FindParentCanvas, OnOverrideSortingChanged and
 * CheckConsistency move a canvas between the two as the hierarchy or the override changes. Setters
 * and loaded values mark rebuild flags in m_RenderData instead of building at once, and the m_Last
 * fields let ApplyChangedFields find values that were written without a setter.
 */
#include "Modules/UI/Canvas.h"
#include <algorithm>
#include <cmath>
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Canvas, {.persistentTypeID = 223, .classNamespace = "UI", .awakeQueueList = kAwakeQueueCanvases,
                                .callbacks = {.initialize = &Canvas::InitializeClass, .cleanup = &Canvas::CleanupClass}})

namespace
{
// The sorting layer id fields carry meta flag 1 in the stored form.
const TransferMetaFlags kCanvasSortingFieldFlags = 0x1;
const int32_t kSiblingOrderChangedMask = 0x200;
// Awake modes, as bit values.
const int32_t kAwakeLoadedBits = 0x1 | 0x4;
const int32_t kAwakeLayerBits = 0x1 | 0x4 | 0x8;
const int32_t kAwakeCopyBits = 0x1 | 0x2;
const int32_t kAwakeLiveChangeBit = 0x10;

// -1 means not registered, which SetTransformInterest and ProcessTransformChanges test for.
int32_t s_CanvasSystem = -1;
int32_t s_OrderSystem = -1;
int32_t s_ParentingSystem = -1;

void OnCanvasTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    Canvas& canvas = *static_cast<Canvas*>(receiver);
    // A new sibling order can change where this canvas falls among its parent's items, so the
    // parent rebuilds them. A root has no parent list to put in order.
    if ((data.intValue & kSiblingOrderChangedMask) != 0 && canvas.IsActiveAndEnabled() && canvas.GetParentCanvas() != nullptr)
        canvas.GetParentCanvas()->GetRenderData().SetFlags(kCanvasRebuildItems);
}

void OnCanvasHierarchyChangedMessage(Object* receiver, int32_t, MessageData&)
{
    Canvas& canvas = *static_cast<Canvas*>(receiver);
    if (CanvasManager* manager = GetCanvasManager())
        manager->RequestRebuildAll();
    if (canvas.IsActiveAndEnabled())
    {
        // The parent is looked up first, because the matrix comes from the root canvas that the
        // new chain leads to.
        canvas.FindParentCanvas();
        canvas.UpdateCanvasMatrix();
    }
}

// Re-parented transforms: every canvas on them looks for its parent canvas again.
void OnCanvasParentingChanged(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // An access is only a hierarchy and an index; this table leads back to the Transform, and
        // both it and its GameObject are tested for null before use.
        Transform* t = transforms[i].hierarchy->mainThreadTransforms[transforms[i].index];
        GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        for (size_t c = 0; c < go->GetComponentCount(); ++c)
            if (go->GetComponentPtrAtIndex(c)->Is<Canvas>())
                static_cast<Canvas*>(go->GetComponentPtrAtIndex(c))->FindParentCanvas();
    }
}

// Keeps the order of the other entries and ignores a canvas that is not listed. Stopping at the
// first match is enough, because AppendToParentNestedList adds no duplicates.
void EraseCanvas(dynamic_array<Canvas*>& list, Canvas* canvas)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == canvas)
        {
            list.erase(list.begin() + i);
            return;
        }
}

bool ListsCanvas(const dynamic_array<Canvas*>& list, const Canvas* canvas)
{
    for (Canvas* c : list)
        if (c == canvas)
            return true;
    return false;
}

// Without a tag manager the answer is 0, the id that GetSortingLayerName calls Default.
int32_t SortingLayerIDFromName(const core::string& name)
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromName(name)) : 0;
}

int16_t SortingLayerValue(int32_t id)
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(id))) : 0;
}
} // namespace

// The m_Last fields start equal to the fields they shadow, so the first ApplyChangedFields reacts
// to real changes only.
Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_RenderMode(kRenderModeWorld), m_PlaneDistance(kDefaultPlaneDistance), m_PixelPerfect(false),
      m_ReceivesEvents(true), m_OverrideSorting(false), m_OverridePixelPerfect(false), m_SortingBucketNormalizedSize(0.0f),
      m_AdditionalShaderChannelsFlag(0), m_SortingLayerID(0), m_SortingOrder(0), m_TargetDisplay(0), m_ParentCanvas(nullptr),
      m_NestedCanvases(kMemRenderer), m_OrderWithinParent(-1.0f), m_ScaleFactor(1.0f), m_ReferencePixelsPerUnit(100.0f),
      m_LastPlaneDistance(kDefaultPlaneDistance), m_LastPixelPerfect(false), m_LastOverrideSorting(false),
      m_LastSortingBucketNormalizedSize(0.0f), m_CachedSortingLayerValue(0), m_BeingDestroyed(false), m_HierarchyBoundsDirty(true),
      m_HierarchyBounds(UI::InvalidMinMaxAABB())
{
    // The render data only points at the fence, which is a member of this canvas, so it must not
    // be used after the canvas is gone.
    m_RenderData.buildFence = &m_BuildFence;
}

Canvas::~Canvas()
{
    // The batch owner is told before the batch data goes; MainThreadCleanup and DropBatches keep
    // the same order.
    m_BatchOwner.NotifyBatchDestroyed();
    CanvasRenderData::Destroy(m_RenderData);
    UI::ReleaseCanvasBatchData(m_BatchData);
}

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of the transfers below is the stored layout. Moving, adding or removing one
    // changes the format and calls for a higher version with handling for older data.
    transfer.SetVersion(3);
    TRANSFER(m_RenderMode);
    TRANSFER(m_Camera);
    TRANSFER(m_PlaneDistance);
    TRANSFER(m_PixelPerfect);
    TRANSFER(m_ReceivesEvents);
    TRANSFER(m_OverrideSorting);
    TRANSFER(m_OverridePixelPerfect);
    TRANSFER(m_SortingBucketNormalizedSize);
    TRANSFER(m_AdditionalShaderChannelsFlag);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_SortingLayerID, kCanvasSortingFieldFlags);
    TRANSFER_WITH_FLAGS(m_SortingOrder, kCanvasSortingFieldFlags);
    TRANSFER_WITH_FLAGS(m_TargetDisplay, kCanvasSortingFieldFlags);
    // Comes after the field's own transfer, so for version 1 or 2 data the legacy channels replace
    // whatever that transfer left there.
    if constexpr (TransferFunction::kIsReading)
    {
        // Data from before the extra channels were chosen per canvas drew with these three.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_AdditionalShaderChannelsFlag = kLegacyShaderChannels;
    }
}
IMPLEMENT_TRANSFERS(Canvas)

// ---- Class ---------------------------------------------------------------------------------------

void Canvas::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTransformChanged, &OnCanvasTransformChanged, GetIntMessageParameterType());
    handler.RegisterMessageCallback(GetTypeStatic(), kOnCanvasHierarchyChanged, &OnCanvasHierarchyChangedMessage, nullptr);
    CreateCanvasManager();
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    // Position, rotation and scale share a system because each of them changes the canvas matrix.
    // Sibling order has its own, as it leaves the matrix alone.
    s_CanvasSystem = dispatch.RegisterSystem(kTransformPositionChange | kTransformRotationChange | kTransformScaleChange);
    s_OrderSystem = dispatch.RegisterSystem(kTransformSiblingOrderChange);
    s_ParentingSystem = TransformHierarchyChangeDispatch::Get().RegisterSystem(kHierarchyParentChanged, &OnCanvasParentingChanged);
    UI::InitializeCanvasBatchPropertyNames();
    // The per-frame renderers of camera and world canvases come from this pool.
    CreateCanvasBatchIntermediateRendererPool();
}

void Canvas::CleanupClass()
{
    DestroyCanvasManager();
    DestroyCanvasBatchIntermediateRendererPool();
    // The transform dispatch may already be gone at shutdown, and its systems are given back only
    // while it exists.
    if (TransformChangeDispatch::Exists())
    {
        TransformChangeDispatch::Get().UnregisterSystem(s_CanvasSystem);
        TransformChangeDispatch::Get().UnregisterSystem(s_OrderSystem);
    }
    TransformHierarchyChangeDispatch::Get().UnregisterSystem(s_ParentingSystem);
    // Back to -1, so that a later SetTransformInterest does not pass on an id that was given back.
    s_CanvasSystem = s_OrderSystem = s_ParentingSystem = -1;
}

int32_t Canvas::GetCanvasTransformSystem() { return s_CanvasSystem; }
int32_t Canvas::GetOrderTransformSystem() { return s_OrderSystem; }
int32_t Canvas::GetParentingHierarchySystem() { return s_ParentingSystem; }

// ---- Chain ---------------------------------------------------------------------------------------

Transform* Canvas::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryTransform() : nullptr;
}

bool Canvas::IsActiveAndEnabled() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && GetEnabled();
}

// A canvas without a parent is its own root, so the result is never null.
Canvas* Canvas::GetRootCanvas()
{
    Canvas* c = this;
    while (c->m_ParentCanvas != nullptr)
        c = c->m_ParentCanvas;
    return c;
}

// Finds the nearest canvas, itself included, that sorts on its own. With a root, a nested canvas
// that overrides sorting and a third canvas inside that one, the third answers the second, the
// second answers itself and the root answers itself.
Canvas* Canvas::GetSortingCanvas()
{
    for (Canvas* c = this; c != nullptr; c = c->m_ParentCanvas)
        if (c->m_OverrideSorting || c->m_ParentCanvas == nullptr)
            return c;
    return this;
}

void Canvas::SendToHierarchy(const MessageIdentifier& message)
{
    if (Transform* t = GetTransformPtr())
        t->SendMessageToHierarchy(message);
}

bool Canvas::IsInParentNestedList() const
{
    return m_ParentCanvas != nullptr && ListsCanvas(m_ParentCanvas->m_NestedCanvases, this);
}

// Leaves m_ParentCanvas set: a canvas that starts to override sorting keeps its parent, and
// FindParentCanvas replaces the pointer itself.
void Canvas::RemoveFromParentNestedList()
{
    if (m_ParentCanvas == nullptr)
        return;
    EraseCanvas(m_ParentCanvas->m_NestedCanvases, this);
    m_ParentCanvas->m_RenderData.SetFlags(kCanvasRebuildItems);
    if (CanvasManager* manager = GetCanvasManager())
        manager->ForgetCanvas(this);
}

void Canvas::AppendToParentNestedList()
{
    // Keeps out a duplicate, of which EraseCanvas would remove just one, leaving a pointer to this
    // canvas in the list after it has left.
    if (m_ParentCanvas == nullptr || ListsCanvas(m_ParentCanvas->m_NestedCanvases, this))
        return;
    m_ParentCanvas->m_NestedCanvases.push_back(this);
    m_ParentCanvas->m_RenderData.SetFlags(kCanvasRebuildItems);
}

// Decides by m_ParentCanvas and m_OverrideSorting which list holds the canvas, so both must still
// have the values they had when the place was taken.
void Canvas::LeavePlace()
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveCanvas(this);
    }
    else
        RemoveFromParentNestedList();
}

// Tests the same condition as LeavePlace, but with the new values, so it runs after m_ParentCanvas
// is set.
void Canvas::TakePlace()
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->AddCanvas(this);
    }
    else
        AppendToParentNestedList();
}

void Canvas::FindParentCanvas()
{
    Transform* own = GetTransformPtr();
    Canvas* found = nullptr;
    // The search starts above the canvas's own Transform so that it cannot find itself, and after
    // a rejected candidate it goes on above that candidate.
    for (Transform* t = own != nullptr ? own->GetParent() : nullptr; t != nullptr && t->GetGameObjectPtr() != nullptr;)
    {
        Canvas* candidate = static_cast<Canvas*>(GetComponentInParent(*t->GetGameObjectPtr(), Canvas::GetTypeStatic()));
        if (candidate == nullptr)
            break;
        // A disabled canvas draws nothing, so its nested canvases look further up; so do those of
        // a canvas being destroyed.
        if (candidate->IsActiveAndEnabled() && !candidate->m_BeingDestroyed)
        {
            found = candidate;
            break;
        }
        Transform* candidateTransform = candidate->GetTransformPtr();
        t = candidateTransform != nullptr ? candidateTransform->GetParent() : nullptr;
    }
    // An unchanged parent ends here, so the repeated lookups that messages cause neither touch the
    // lists nor mark a rebuild.
    if (found == m_ParentCanvas)
        return;
    if (m_ParentCanvas != nullptr)
    {
        SetHierarchyBoundsDirty(true);
        if (found != nullptr)
            found->SetHierarchyBoundsDirty(true);
    }
    // When a root becomes nested, LeavePlace sees no parent and removes it from the manager, then
    // TakePlace sees the new parent and joins its nested list. Setting the pointer earlier would
    // make LeavePlace search the wrong list.
    LeavePlace();
    m_ParentCanvas = found;
    TakePlace();
}

void Canvas::OnOverrideSortingChanged()
{
    // Recorded first, so that ApplyChangedFields does not take the same change for a new one.
    m_LastOverrideSorting = m_OverrideSorting;
    // A root stands in the manager's list whatever the flag says, so there is nothing to move.
    if (m_ParentCanvas == nullptr)
        return;
    CanvasManager* manager = GetCanvasManager();
    // LeavePlace cannot serve here: the flag already has its new value, and it would look in the
    // list the canvas is about to join.
    if (m_OverrideSorting)
    {
        RemoveFromParentNestedList();
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        AppendToParentNestedList();
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    SendToHierarchy(kOnCanvasHierarchyChanged);
    UpdateCanvasMatrix();
    m_RenderData.SetFlags(kCanvasRebuildAll);
}

void Canvas::UpdateCanvasMatrix()
{
    // Nested canvases take the root's matrix, not their own, so a whole canvas tree is built in
    // one space.
    if (Transform* rootTransform = GetRootCanvas()->GetTransformPtr())
        m_RenderData.canvasMatrix = rootTransform->GetWorldToLocalMatrix();
    m_RenderData.SetFlags(kCanvasRebuildAll);
}

void Canvas::ProcessTransformChanges()
{
    if (s_CanvasSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Fetching also clears the record, so each call handles just the moves since the one before.
    TransformChangeDispatch::Get().GetAndClearChangedTransforms(s_CanvasSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* t = access.hierarchy->mainThreadTransforms[access.index];
        GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
        if (Canvas* canvas = go != nullptr ? go->QueryComponent<Canvas>() : nullptr)
            canvas->UpdateCanvasMatrix();
    }
}

// Switched on in AddToManager and off in RemoveFromManager, so the three systems follow a canvas's
// Transform only while the canvas takes part.
void Canvas::SetTransformInterest(bool interested)
{
    Transform* t = GetTransformPtr();
    if (t == nullptr)
        return;
    if (s_CanvasSystem >= 0)
        t->SetChangeSystemInterested(s_CanvasSystem, interested);
    if (s_OrderSystem >= 0)
        t->SetChangeSystemInterested(s_OrderSystem, interested);
    if (s_ParentingSystem >= 0)
        t->SetHierarchySystemInterested(s_ParentingSystem, interested);
}

// ---- Effective settings --------------------------------------------------------------------------

int32_t Canvas::GetRenderMode()
{
    Canvas* root = GetRootCanvas();
    // A camera canvas with no camera counts as an overlay. The stored mode is untouched, so camera
    // mode returns as soon as a camera is there again.
    if (root->m_RenderMode == kRenderModeCamera && root->GetWorldCameraPtr() == nullptr)
        return kRenderModeOverlay;
    return root->m_RenderMode;
}

Camera* Canvas::GetWorldCameraPtr()
{
    return GetRootCanvas()->m_Camera.Get();
}

bool Canvas::GetPixelPerfect()
{
    // The nearest canvas with the override flag decides, else the root. A nested canvas with
    // m_PixelPerfect set but no override therefore gets its ancestor's value, not its own.
    for (Canvas* c = this; c != nullptr; c = c->m_ParentCanvas)
        if (c->m_OverridePixelPerfect || c->m_ParentCanvas == nullptr)
            return c->m_PixelPerfect;
    return m_PixelPerfect;
}

float Canvas::GetSortingGridNormalizedSize()
{
    // 0 stands for not chosen and is answered as 0.1. The stored value stays 0.
    const float size = GetRootCanvas()->m_SortingBucketNormalizedSize;
    return size == 0.0f ? 0.1f : size;
}

float Canvas::GetInheritedAlpha()
{
    // The recursion ends at the root, which starts from 1. A nested canvas starts from its
    // parent's inherited alpha and passes the parent's Transform along as the limit of its own
    // part.
    if (m_ParentCanvas == nullptr)
        return GetCanvasGroupAlpha(GetTransformPtr(), nullptr, 1.0f);
    return GetCanvasGroupAlpha(GetTransformPtr(), m_ParentCanvas->GetTransformPtr(), m_ParentCanvas->GetInheritedAlpha());
}

const MinMaxAABB& Canvas::GetHierarchyBounds()
{
    // The union of this canvas's batch bounds and those of its nested canvases is worked out on
    // demand and kept until marked dirty. A change in a nested canvas must mark its ancestors too,
    // or they go on answering the old union. Canvases that override sorting are not in the nested
    // list and so add nothing.
    if (m_HierarchyBoundsDirty)
    {
        m_HierarchyBounds = m_BatchData.bounds;
        for (Canvas* nested : m_NestedCanvases)
            m_HierarchyBounds.Encapsulate(nested->GetHierarchyBounds());
        m_HierarchyBoundsDirty = false;
    }
    return m_HierarchyBounds;
}

void Canvas::SetHierarchyBoundsDirty(bool withAncestors)
{
    // Without withAncestors the step answers null, and the loop ends after this canvas.
    for (Canvas* c = this; c != nullptr; c = withAncestors ? c->m_ParentCanvas : nullptr)
        c->m_HierarchyBoundsDirty = true;
}

core::string Canvas::GetSortingLayerName() const
{
    // Id 0 is named without asking the tag manager. An id that is not valid, such as that of a
    // removed layer, gets the placeholder text.
    if (m_SortingLayerID == 0)
        return core::string("Default");
    TagManager* tags = GetTagManager();
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(uint32_t(m_SortingLayerID)))
        return core::string("<unknown layer>");
    return tags->GetSortingLayerNameFromUniqueID(uint32_t(m_SortingLayerID));
}

// ---- Setters -------------------------------------------------------------------------------------

void Canvas::SetRenderMode(int32_t mode)
{
    // The mode is read from the root, as are the camera and the scale, so a call on a nested
    // canvas changes the root and with it the whole tree.
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == mode)
        return;
    root->m_RenderMode = mode;
    // The fields are written directly because SetSortingLayerID turns overlay canvases away, and
    // the mode is already overlay here.
    if (mode == kRenderModeOverlay)
    {
        // The layer an overlay canvas keeps, set as for a canvas that may still change it.
        root->m_SortingLayerID = SortingLayerIDFromName(core::string("Default"));
        root->m_CachedSortingLayerValue = SortingLayerValue(root->m_SortingLayerID);
    }
    root->DriveRectTransform(true);
}

void Canvas::SetWorldCamera(InstanceID camera)
{
    Canvas* root = GetRootCanvas();
    if (root->m_Camera.GetInstanceID() == camera)
        return;
    root->m_Camera.SetInstanceID(camera);
    // In the other modes the camera is only stored, with no rect to drive and no message to send.
    if (root->m_RenderMode == kRenderModeCamera)
    {
        root->DriveRectTransform(true);
        root->SendToHierarchy(kOnRectTransformDimensionsChange);
    }
}

void Canvas::SetScaleFactor(float scale)
{
    // std::max would let NaN through, and the equality test below would then find it different
    // each time, so it has to be stopped here.
    if (std::isnan(scale))
        return;
    Canvas* root = GetRootCanvas();
    // Limited before the comparison, so that setting -1 twice is seen as no change the second
    // time.
    scale = std::max(scale, kMinScaleFactor);
    if (root->m_ScaleFactor == scale)
        return;
    root->m_ScaleFactor = scale;
    root->DriveRectTransform(true);
    root->SendToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    if (std::isnan(value))
        return;
    Canvas* root = GetRootCanvas();
    value = std::max(value, kMinScaleFactor);
    if (root->m_ReferencePixelsPerUnit == value)
        return;
    root->m_ReferencePixelsPerUnit = value;
    // Unlike a new scale factor, this does not drive the canvas's own rect; the hierarchy is only
    // told to work out its dimensions again.
    root->SendToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetPixelPerfect(bool value)
{
    if (m_PixelPerfect == value)
        return;
    // The m_Last copy moves along, or ApplyChangedFields would later send the same message again.
    m_PixelPerfect = m_LastPixelPerfect = value;
    SendToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetOverridePixelPerfect(bool value)
{
    m_OverridePixelPerfect = value;
}

void Canvas::SetPlaneDistance(float distance)
{
    // NaN would break the manager's ordering of camera canvases.
    if (std::isnan(distance) || m_PlaneDistance == distance)
        return;
    m_PlaneDistance = m_LastPlaneDistance = distance;
    // Only a root's distance leads to a new sort and a rebuild; a nested canvas just keeps the
    // number.
    if (m_ParentCanvas == nullptr)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
        m_RenderData.SetFlags(kCanvasRebuildAll);
    }
}

void Canvas::SetOverrideSorting(bool value)
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting == value)
        return;
    m_OverrideSorting = value;
    OnOverrideSortingChanged();
}

void Canvas::SetSortingOrder(int32_t order)
{
    // A nested canvas without the override sorts with an ancestor, so an order of its own is
    // refused.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    // Compared in the 16 bits it is stored in: 70000 becomes 4464, and setting 70000 again is no
    // change.
    if (m_SortingOrder == int16_t(order))
        return;
    m_SortingOrder = int16_t(order);
    if (GetRenderMode() == kRenderModeOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
}

void Canvas::SetSortingLayerID(int32_t id)
{
    // An overlay canvas keeps the layer SetRenderMode gave it, and a nested canvas without the
    // override sorts with an ancestor, so neither takes a layer.
    if (GetRenderMode() == kRenderModeOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    TagManager* tags = GetTagManager();
    // An unknown id is not refused but turned into 0, which replaces the layer set before.
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(uint32_t(id)))
        id = 0;
    if (m_SortingLayerID == id)
        return;
    m_SortingLayerID = id;
    m_CachedSortingLayerValue = SortingLayerValue(id);
}

void Canvas::SetSortingLayerName(const core::string& name)
{
    SetSortingLayerID(SortingLayerIDFromName(name));
}

void Canvas::SetTargetDisplay(int32_t display)
{
    if (m_ParentCanvas == nullptr && GetRenderMode() == kRenderModeOverlay)
        m_TargetDisplay = int8_t(display);
}

float Canvas::SetSortingGridNormalizedSize(float value)
{
    // The answer is the value now stored: the old one when the call is refused, else the limited
    // one, so 1.5 answers 1.
    if (m_ParentCanvas != nullptr || std::isnan(value))
        return m_SortingBucketNormalizedSize;
    value = std::clamp(value, 0.0f, 1.0f);
    if (value != m_SortingBucketNormalizedSize)
    {
        m_SortingBucketNormalizedSize = m_LastSortingBucketNormalizedSize = value;
        m_RenderData.SetFlags(kCanvasRebuildAll);
    }
    return value;
}

void Canvas::SetAdditionalShaderChannels(int32_t bits)
{
    if (m_AdditionalShaderChannelsFlag == bits)
        return;
    m_AdditionalShaderChannelsFlag = bits;
    m_RenderData.SetFlags(kCanvasRebuildAll);
}

// ---- Life cycle ----------------------------------------------------------------------------------

void Canvas::ReplaceNaNFields()
{
    // NaN is unequal even to itself, so a NaN field would look changed against its m_Last copy on
    // each comparison.
    if (std::isnan(m_PlaneDistance))
        m_PlaneDistance = kDefaultPlaneDistance;
    if (std::isnan(m_SortingBucketNormalizedSize))
        m_SortingBucketNormalizedSize = 0.0f;
}

void Canvas::ApplyChangedFields()
{
    // Does for directly written fields what the setters do for their callers: each field is
    // compared with its m_Last copy, and only a difference causes a sort, a message or a rebuild.
    if (m_PlaneDistance != m_LastPlaneDistance)
    {
        m_LastPlaneDistance = m_PlaneDistance;
        if (m_ParentCanvas == nullptr)
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->SortCanvases();
            m_RenderData.SetFlags(kCanvasRebuildAll);
        }
    }
    if (m_PixelPerfect != m_LastPixelPerfect)
    {
        m_LastPixelPerfect = m_PixelPerfect;
        SendToHierarchy(kOnRectTransformDimensionsChange);
    }
    // No copy is updated here because OnOverrideSortingChanged does that itself.
    if (m_OverrideSorting != m_LastOverrideSorting)
        OnOverrideSortingChanged();
    // Written as a negated range test so that NaN, which fails both comparisons, also gets in and
    // becomes 0. It comes before the comparison below so that only a value within the range is
    // recorded.
    if (!(m_SortingBucketNormalizedSize >= 0.0f && m_SortingBucketNormalizedSize <= 1.0f))
        m_SortingBucketNormalizedSize = std::isnan(m_SortingBucketNormalizedSize) ? 0.0f : std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
    if (m_SortingBucketNormalizedSize != m_LastSortingBucketNormalizedSize)
    {
        m_LastSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
        m_RenderData.SetFlags(kCanvasRebuildAll);
    }
}

void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_RenderData.SetFlags(kCanvasRebuildAll);
    const int32_t bits = int32_t(mode);
    if ((bits & kAwakeLoadedBits) != 0 && IsActiveAndEnabled())
    {
        // The rect is driven before the message goes out, so that receivers work with the new
        // size.
        DriveRectTransform(true);
        SendToHierarchy(kOnRectTransformDimensionsChange);
    }
    // Only the layer id is stored with the canvas, so its value has to be looked up again.
    if ((bits & kAwakeLayerBits) != 0)
        m_CachedSortingLayerValue = SortingLayerValue(m_SortingLayerID);
    // The values of a loaded or copied canvas are a starting point, not changes. Taking the copies
    // before the last step keeps ApplyChangedFields from acting on them when both bits are set.
    if ((bits & kAwakeCopyBits) != 0)
    {
        m_LastOverrideSorting = m_OverrideSorting;
        m_LastPixelPerfect = m_PixelPerfect;
        m_LastPlaneDistance = m_PlaneDistance;
        m_LastSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
    }
    if ((bits & kAwakeLiveChangeBit) != 0)
        ApplyChangedFields();
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    ReplaceNaNFields();
    m_ScaleFactor = std::max(m_ScaleFactor, kMinLoadedScaleFactor);
    CanvasManager* manager = GetCanvasManager();
    if (m_ParentCanvas != nullptr && manager != nullptr)
    {
        // The override flag can be loaded without its setter, so the list the canvas stands in may
        // not match it. A listed canvas that overrides sorting moves to the manager, and an
        // unlisted one that does not moves to its parent.
        const bool listed = IsInParentNestedList();
        if (listed && m_OverrideSorting)
        {
            RemoveFromParentNestedList();
            manager->AddCanvas(this);
        }
        else if (!listed && !m_OverrideSorting)
        {
            AppendToParentNestedList();
            manager->RemoveCanvas(this);
        }
    }
    if (manager != nullptr && GetRenderMode() == kRenderModeOverlay)
        manager->SortCanvases();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->QueryComponent<RectTransform>() == nullptr)
        AddComponentByName(*go, "RectTransform", nullptr);
    m_RenderData.SetFlags(kCanvasRebuildAll);
}

// A canvas joins the manager like a root, because RemoveFromManager cleared its parent. The
// hierarchy message then makes it look for a parent, and FindParentCanvas moves it into the nested
// list if there is one. The parent's rebuild flag comes last for that reason.
void Canvas::AddToManager()
{
    SetTransformInterest(true);
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddCanvas(this);
    // Cleared before the message, because FindParentCanvas passes over a canvas marked as being
    // destroyed and the nested ones would not find this one.
    m_BeingDestroyed = false;
    SendToHierarchy(kOnCanvasHierarchyChanged);
    UpdateCanvasMatrix();
    m_RenderData.SetFlags(kCanvasRebuildAll);
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_RenderData.SetFlags(kCanvasRebuildAll);
}

void Canvas::RemoveFromManager()
{
    // LeavePlace needs m_ParentCanvas to know which list to leave, so the pointer is cleared only
    // afterwards.
    LeavePlace();
    SendToHierarchy(kOnCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    CanvasRenderData::Destroy(m_RenderData);
    SetTransformInterest(false);
}

void Canvas::WillDestroyComponent()
{
    // Set before the message, so that nested canvases looking for a parent pass over this one
    // although it may still be active and enabled.
    m_BeingDestroyed = true;
    SendToHierarchy(kOnCanvasHierarchyChanged);
}

void Canvas::MainThreadCleanup()
{
    CanvasRenderData::Reset(m_RenderData);
    m_BatchOwner.NotifyBatchDestroyed();
    UI::ReleaseCanvasBatchData(m_BatchData);
    // No list may keep a canvas that is gone, whatever path took it away.
    if (CanvasManager* manager = GetCanvasManager())
    {
        manager->RemoveCanvas(this);
        manager->ForgetCanvas(this);
    }
    if (m_ParentCanvas != nullptr)
        EraseCanvas(m_ParentCanvas->m_NestedCanvases, this);
    // A nested canvas left pointing here would follow a pointer to freed memory in GetRootCanvas.
    // One that already has another parent keeps it.
    for (Canvas* nested : m_NestedCanvases)
        if (nested->m_ParentCanvas == this)
            nested->m_ParentCanvas = nullptr;
    m_NestedCanvases.clear();
    m_ParentCanvas = nullptr;
    Super::MainThreadCleanup();
}

void Canvas::DropBatches()
{
    // Build jobs may still be using the batch data, so they have to end before it is released.
    SyncJobFence(m_BuildFence);
    m_BatchOwner.NotifyBatchDestroyed();
    UI::ReleaseCanvasBatchData(m_BatchData);
    // With its batches gone the canvas has nothing to draw until a full rebuild makes new ones.
    m_RenderData.SetFlags(kCanvasRebuildAll);
}
