#pragma once
// The transform of UI elements: its local x and y follow from a rectangle laid out inside the
// parent's rectangle by anchors, an anchored position, a size delta and a pivot. The rectangle
// (local, relative to the pivot) is cached and recomputed lazily by readers and eagerly, with
// notifications, by property changes; a change cascades to child RectTransforms. Main thread only.
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/Transform.h"

class RectTransform;

// What lives above this layer: the sprite drawn on the same game object (to fit the rectangle to
// it) and the script-side drivers of the layout. Null hooks mean there is no sprite and no driver.
struct RectTransformHooks
{
    // The resolved sprite of the game object's sprite renderer: its size in units and its local
    // bounds (center, extent) without flipping. False when there is none.
    bool (*getSpriteLayout)(Component& spriteRenderer, Vector2f& size, Vector2f& center, Vector2f& extent) = nullptr;
    void (*sendReapplyDrivenProperties)(RectTransform& transform) = nullptr;
};
RectTransformHooks& GetRectTransformHooks();

class RectTransform : public Transform
{
    DECLARE_OBJECT_CLASS(RectTransform, Transform)
public:
    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    void ResetAfterReplacement() override;
    void TookOverReplacedValues() override;

    // The rectangle's lower-left corner and size in the parent's local space.
    void CalculateParentSpaceRect(Vector2f& corner, Vector2f& size);
    // Bits: 0x1 the local position moved, 0x2 the rectangle changed.
    uint32_t UpdateRectAndPosition(bool notify);
    void UpdateRectTransform(bool notify);
    const Rectf& GetRect();
    // The handler of this transform's own "OnTransformChanged".
    void OnTransformChanged(int32_t flags);

    Vector2f GetAnchorMin() const { return m_AnchorMin; }
    Vector2f GetAnchorMax() const { return m_AnchorMax; }
    Vector2f GetAnchoredPosition() const { return m_AnchoredPosition; }
    Vector2f GetSizeDelta() const { return m_SizeDelta; }
    Vector2f GetPivot() const { return m_Pivot; }
    // Store and lay out with notifications; a value approximately equal to the current one
    // changes nothing.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    void SetAnchoredPositionRaw(const Vector2f& value) { m_AnchoredPosition = value; }

    // Before a reparent that keeps the world pose, and after it.
    void CaptureLayoutForReparent(Vector3f& worldPosition, Vector2f& size);
    void RestoreLayoutAfterReparent(const Vector3f& worldPosition, const Vector2f& size, bool notify);
    // (x, y), (x, y + h), (x + w, y + h), (x + w, y), z 0.
    void GetLocalCorners(Vector3f corners[4]);
    void GetWorldCorners(Vector3f corners[4]);
    void SendReapplyDrivenProperties();
    void AddDrivenProperties() {}
    void ClearDrivenProperties() {}
    bool IsDriven() const { return false; }

private:
    void SetLayoutValue(Vector2f& field, const Vector2f& value);
    void ResetLayoutDefaults();

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_RectDirty;
};
