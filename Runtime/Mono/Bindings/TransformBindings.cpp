// Script entries of Transform, RectTransform and DrivenRectTransformTracker. Each resolves its
// receiver (a destroyed transform raises a NullReferenceException with an empty message) and
// forwards to the hierarchy, which dispatches the change notifications itself.
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"

namespace transform_bindings
{
// Resolves the receiver on each call and keeps nothing between calls. A failed lookup raises
// before the caller's expression goes on, so a getter leaves *out unwritten and a setter changes
// nothing.
Transform& Self(ScriptingObjectPtr self) { return BoundSelf<Transform>(self); }
// The same check for the stricter type, used by the RectTransform entries below; the plain
// Transform entries go through Self.
RectTransform& Rect(ScriptingObjectPtr self) { return BoundSelf<RectTransform>(self); }

// Reparenting keeps the local position, rotation and scale.
const uint32_t kKeepLocalValues = 2;

// Vectors, quaternions and matrices cross the script boundary by pointer: getters fill the
// caller's variable through out and setters read through a const pointer. Neither side keeps the
// pointer in the binding, so it only has to stay valid for the call.
void Transform_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* out) { *out = Self(self).GetPosition(); }
void Transform_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetPosition(*value); }
void Transform_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* out) { *out = Self(self).GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetLocalPosition(*value); }
void Transform_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* out) { *out = Self(self).GetRotation(); }
// The quaternion is handed on exactly as the script gave it; the binding neither normalizes nor
// checks it.
void Transform_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value) { Self(self).SetRotation(*value); }
void Transform_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* out) { *out = Self(self).GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value) { Self(self).SetLocalRotation(*value); }
void Transform_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* out) { *out = Self(self).GetLocalScale(); }
void Transform_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetLocalScale(*value); }
// This value and the two matrices below have no set entry in the table; a script changes them
// through the position, rotation and local scale setters.
void Transform_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* out) { *out = Self(self).GetLossyScale(); }
void Transform_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = Self(self).GetWorldToLocalMatrix(); }
void Transform_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = Self(self).GetLocalToWorldMatrix(); }

void Transform_INTERNAL_CALL_SetPositionAndRotation(ScriptingObjectPtr self, const Vector3f* position, const Quaternionf* rotation)
{
    // Hands both values over in one call, so the hierarchy can treat them as a single change
    // instead of the two that separate setters would make.
    Self(self).SetPositionAndRotation(*position, *rotation);
}

void Transform_INTERNAL_CALL_GetLocalEulerAngles(ScriptingObjectPtr self, int32_t order, Vector3f* out)
{
    *out = Self(self).GetLocalEulerAngles(RotationOrder(order));
}

// The script's int becomes a RotationOrder by value, here and in the getter above, so the enum's
// numbers are part of the script interface and renumbering them would change what scripts mean.
// Angles read with one order have to be written back with the same order to give the same
// rotation.
void Transform_INTERNAL_CALL_SetLocalEulerAngles(ScriptingObjectPtr self, const Vector3f* angles, int32_t order)
{
    Self(self).SetLocalEulerAngles(*angles, RotationOrder(order));
}

// The six conversions below come in forward and inverse pairs for points, directions and vectors.
// Each passes *v to the Transform method of the same name, so choosing the wrong kind here would
// compile without complaint, as the signatures are identical.
void Transform_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out) { *out = Self(self).TransformPoint(*v); }
void Transform_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out) { *out = Self(self).InverseTransformPoint(*v); }
void Transform_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out) { *out = Self(self).TransformDirection(*v); }
void Transform_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out) { *out = Self(self).InverseTransformDirection(*v); }
void Transform_INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out) { *out = Self(self).TransformVector(*v); }
void Transform_INTERNAL_CALL_InverseTransformVector(ScriptingObjectPtr self, const Vector3f* v, Vector3f* out) { *out = Self(self).InverseTransformVector(*v); }

// Serves two script names, INTERNAL_CALL_RotateAround and INTERNAL_CALL_RotateAroundInternal, so a
// change here reaches both. The angle is passed on in whatever unit the script used; nothing is
// converted on the way.
void Transform_INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, const Vector3f* axis, float angle) { Self(self).RotateAround(*axis, angle); }
void Transform_INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, const Vector3f* axis, float angle) { Self(self).RotateAroundLocal(*axis, angle); }

// A transform at the top of its hierarchy has no parent, so GetScriptingWrapper can be handed a
// null pointer here.
ScriptingObjectPtr Transform_get_parentInternal(ScriptingObjectPtr self) { return GetScriptingWrapper(Self(self).GetParent()); }
void Transform_set_parentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // Assigning the parent property behaves like SetParent with worldPositionStays true. The
    // result of the engine's SetParent is dropped, so a refused reparenting raises nothing in the
    // script and shows only in the log.
    Self(self).SetParent(static_cast<Transform*>(ResolveObjectArgument(parent)), Transform::kWorldPositionStays);
}

void Transform_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    // With false the local values survive and the world position follows the new parent: a child
    // at local (1, 0, 0) put under an unrotated, unscaled parent at (10, 0, 0) ends up at world
    // (11, 0, 0). With true it stays where it was in the world and its local position is what
    // changes.
    Self(self).SetParent(static_cast<Transform*>(ResolveObjectArgument(parent)), worldPositionStays ? Transform::kWorldPositionStays : kKeepLocalValues);
}

// GetRoot returns a reference, so unlike the parent getter there is no null case here.
ScriptingObjectPtr Transform_get_root(ScriptingObjectPtr self) { return GetScriptingWrapper(&Self(self).GetRoot()); }
// Registered as both get_childCount and GetChildCount; the engine's unsigned count is narrowed to
// the script's int.
int32_t Transform_get_childCount(ScriptingObjectPtr self) { return int32_t(Self(self).GetChildrenCount()); }

// Stops at the first reparenting the hierarchy refuses (it logs why), instead of looping on it.
void Transform_DetachChildren(ScriptingObjectPtr self)
{
    Transform& transform = Self(self);
    // Child 0 is taken each time because a successful detach shortens the list: with three
    // children the loop runs three times, on what were children 0, 1 and 2. Counting an index
    // upwards would skip every second child.
    while (transform.GetChildrenCount() != 0)
        if (!transform.GetChild(0).SetParent(nullptr, Transform::kWorldPositionStays))
            return;
}

ScriptingObjectPtr Transform_GetChild(ScriptingObjectPtr self, int32_t index)
{
    Transform& transform = Self(self);
    // The sign is tested before the cast, so a negative index is refused as such. With three
    // children 0 to 2 pass and 3 raises; with none, any index raises. The raise must not return,
    // since GetChild below relies on a valid index.
    if (index < 0 || size_t(index) >= transform.GetChildrenCount())
        RaiseTovanException("Transform child out of bounds");
    return GetScriptingWrapper(&transform.GetChild(size_t(index)));
}

void Transform_SetAsFirstSibling(ScriptingObjectPtr self) { Self(self).SetSiblingIndex(0); }
// Passes the largest int32_t instead of counting the siblings, so it depends on SetSiblingIndex
// accepting an index past the end.
void Transform_SetAsLastSibling(ScriptingObjectPtr self) { Self(self).SetSiblingIndex(0x7fffffff); }
// The index goes through unchanged, negative or too large; unlike Transform_GetChild, nothing is
// raised here for a bad one.
void Transform_SetSiblingIndex(ScriptingObjectPtr self, int32_t index) { Self(self).SetSiblingIndex(index); }
int32_t Transform_GetSiblingIndex(ScriptingObjectPtr self) { return Self(self).GetSiblingIndex(); }
int32_t Transform_get_hierarchyCount(ScriptingObjectPtr self) { return Self(self).GetHierarchyCount(); }
int32_t Transform_get_hierarchyCapacity(ScriptingObjectPtr self) { return Self(self).GetHierarchyCapacity(); }

void Transform_set_hierarchyCapacity(ScriptingObjectPtr self, int32_t capacity)
{
    Transform& transform = Self(self);
    int32_t count = transform.GetHierarchyCount();
    // Capacity can't drop below the transforms already in the hierarchy: asking for 4 with 10
    // present logs a warning and sets 10. A negative request is below the count as well, so it is
    // raised here before the unsigned cast could turn it into a huge capacity.
    if (capacity < count)
    {
        // Logged before capacity is overwritten, so the message shows the number the script asked
        // for.
        WarningStringFormat("Changing desired transform hierarchy capacity (%i) to the current transform count (%i)", capacity, count);
        capacity = count;
    }
    transform.SetHierarchyCapacity(uint32_t(capacity));
}

bool Transform_get_hasChanged(ScriptingObjectPtr self) { return Self(self).GetHasChanged(); }
// The script can write either value; a script that polls the flag sets it to false here after
// handling a change.
void Transform_set_hasChanged(ScriptingObjectPtr self, bool changed) { Self(self).SetHasChanged(changed); }

ScriptingObjectPtr Transform_Find(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Transform& transform = Self(self);
    // Declared outside the block so that the result outlives the text used to find it.
    Transform* found = nullptr;
    {
        // The block ends the text's life before GetScriptingWrapper runs, so a converted name is
        // already freed by the time the managed object is fetched. A null name searches with an
        // empty path.
        ScriptingStringArgumentText text(name);
        found = transform.FindByPath(text.c_str());
    }
    return GetScriptingWrapper(found);
}

bool Transform_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform& transform = Self(self);
    // The argument gets the same check as the receiver, so a null or destroyed parent raises
    // instead of answering false. The receiver is resolved first and therefore raises first when
    // both are bad.
    return transform.IsChildOf(&BoundSelf<Transform>(parent));
}

// A target at the transform's own position (or straight along up) has no look rotation: a
// near-zero direction changes nothing, any other turns the forward axis onto it.
void Transform_INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f* target, const Vector3f* up)
{
    Transform& transform = Self(self);
    Vector3f position = transform.GetPosition();
    // Runs from the transform to the target and is not normalized: its length is needed below to
    // tell a target at the same place from one straight along up.
    Vector3f direction(target->x - position.x, target->y - position.y, target->z - position.z);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // On success rotation already holds the answer and the block is skipped; a false result means
    // that direction and up did not define a rotation.
    if (!LookRotationToQuaternion(direction, *up, rotation))
    {
        float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        // Returns before the divisions below, which would otherwise divide by zero for a target at
        // the transform's own position. The rotation is left as it was, not reset to identity.
        if (length <= 1e-5f)
            return;
        // For a transform at the origin, target (0, 5, 0) and up (0, 1, 0), the length is 5 and
        // this gives (0, 1, 0), so the forward axis (0, 0, 1) is turned to point straight up.
        Vector3f normalized(direction.x / length, direction.y / length, direction.z / length);
        Matrix3x3f turn;
        // Two directions alone leave the roll around the new forward axis open, and up takes no
        // part in this turn, so it has no say in the roll here.
        FromToRotationToMatrix(Vector3f(0.0f, 0.0f, 1.0f), normalized, turn);
        Matrix3x3ToQuaternion(turn, rotation);
    }
    // Both paths end here: the look rotation and the forward-axis turn are set in the same way, as
    // a rotation in the space GetPosition reports.
    transform.SetRotation(rotation);
}

// ---- RectTransform ------------------------------------------------------------------------------------

void RectTransform_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* out) { *out = Rect(self).GetRect(); }
// The accessors from here to the pivot forward one Vector2f each and don't compare it with the
// others: an anchorMin above anchorMax is passed on as it is. The rect read above has no set
// entry, so scripts change it through these values.
void RectTransform_INTERNAL_get_anchorMin(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self).GetAnchorMin(); }
void RectTransform_INTERNAL_set_anchorMin(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetAnchorMin(*value); }
void RectTransform_INTERNAL_get_anchorMax(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self).GetAnchorMax(); }
void RectTransform_INTERNAL_set_anchorMax(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetAnchorMax(*value); }
void RectTransform_INTERNAL_get_anchoredPosition(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self).GetAnchoredPosition(); }
// Moves the transform through its anchors, whereas the position entries above reach the same
// object through Self.
void RectTransform_INTERNAL_set_anchoredPosition(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetAnchoredPosition(*value); }
void RectTransform_INTERNAL_get_sizeDelta(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self).GetSizeDelta(); }
void RectTransform_INTERNAL_set_sizeDelta(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetSizeDelta(*value); }
void RectTransform_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector2f* out) { *out = Rect(self).GetPivot(); }
void RectTransform_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector2f* value) { Rect(self).SetPivot(*value); }
// Nothing drives rect transforms in the player: these only check the receiver.
bool RectTransform_IsDriven(ScriptingObjectPtr self) { return Rect(self).IsDriven(); }
void RectTransform_AddDrivenProperties(ScriptingObjectPtr self) { Rect(self).AddDrivenProperties(); }
void RectTransform_ClearDrivenProperties(ScriptingObjectPtr self) { Rect(self).ClearDrivenProperties(); }
// Takes no receiver, so unlike the three entries above it has nothing to check and can't raise.
bool DrivenRectTransformTracker_CanRecordModifications() { return true; }

// The prefix is joined to name at compile time, so name must be a string literal: "get_root"
// becomes "TovanEngine.Transform::get_root".
#define TRANSFORM_CALL(name, function) { "TovanEngine.Transform::" name, reinterpret_cast<const void*>(function) }
#define RECT_CALL(name, function) { "TovanEngine.RectTransform::" name, reinterpret_cast<const void*>(function) }
// Binds script names to the functions above. The cast to const void* drops the signatures, so a
// parameter changed on one side only still compiles and fails at the call. New rows go before the
// closing null row.
const InternalCallEntry kTransformCalls[] = {
    TRANSFORM_CALL("INTERNAL_get_position", Transform_INTERNAL_get_position),
    TRANSFORM_CALL("INTERNAL_set_position", Transform_INTERNAL_set_position),
    TRANSFORM_CALL("INTERNAL_get_localPosition", Transform_INTERNAL_get_localPosition),
    TRANSFORM_CALL("INTERNAL_set_localPosition", Transform_INTERNAL_set_localPosition),
    TRANSFORM_CALL("INTERNAL_get_rotation", Transform_INTERNAL_get_rotation),
    TRANSFORM_CALL("INTERNAL_set_rotation", Transform_INTERNAL_set_rotation),
    TRANSFORM_CALL("INTERNAL_get_localRotation", Transform_INTERNAL_get_localRotation),
    TRANSFORM_CALL("INTERNAL_set_localRotation", Transform_INTERNAL_set_localRotation),
    TRANSFORM_CALL("INTERNAL_get_localScale", Transform_INTERNAL_get_localScale),
    TRANSFORM_CALL("INTERNAL_set_localScale", Transform_INTERNAL_set_localScale),
    TRANSFORM_CALL("INTERNAL_get_lossyScale", Transform_INTERNAL_get_lossyScale),
    TRANSFORM_CALL("INTERNAL_get_worldToLocalMatrix", Transform_INTERNAL_get_worldToLocalMatrix),
    TRANSFORM_CALL("INTERNAL_get_localToWorldMatrix", Transform_INTERNAL_get_localToWorldMatrix),
    TRANSFORM_CALL("INTERNAL_CALL_SetPositionAndRotation", Transform_INTERNAL_CALL_SetPositionAndRotation),
    TRANSFORM_CALL("INTERNAL_CALL_GetLocalEulerAngles", Transform_INTERNAL_CALL_GetLocalEulerAngles),
    TRANSFORM_CALL("INTERNAL_CALL_SetLocalEulerAngles", Transform_INTERNAL_CALL_SetLocalEulerAngles),
    TRANSFORM_CALL("INTERNAL_CALL_TransformPoint", Transform_INTERNAL_CALL_TransformPoint),
    TRANSFORM_CALL("INTERNAL_CALL_InverseTransformPoint", Transform_INTERNAL_CALL_InverseTransformPoint),
    TRANSFORM_CALL("INTERNAL_CALL_TransformDirection", Transform_INTERNAL_CALL_TransformDirection),
    TRANSFORM_CALL("INTERNAL_CALL_InverseTransformDirection", Transform_INTERNAL_CALL_InverseTransformDirection),
    TRANSFORM_CALL("INTERNAL_CALL_TransformVector", Transform_INTERNAL_CALL_TransformVector),
    TRANSFORM_CALL("INTERNAL_CALL_InverseTransformVector", Transform_INTERNAL_CALL_InverseTransformVector),
    TRANSFORM_CALL("INTERNAL_CALL_RotateAround", Transform_INTERNAL_CALL_RotateAround),
    TRANSFORM_CALL("INTERNAL_CALL_RotateAroundInternal", Transform_INTERNAL_CALL_RotateAround),
    TRANSFORM_CALL("INTERNAL_CALL_RotateAroundLocal", Transform_INTERNAL_CALL_RotateAroundLocal),
    TRANSFORM_CALL("get_parentInternal", Transform_get_parentInternal),
    TRANSFORM_CALL("set_parentInternal", Transform_set_parentInternal),
    TRANSFORM_CALL("SetParent", Transform_SetParent),
    TRANSFORM_CALL("get_root", Transform_get_root),
    TRANSFORM_CALL("get_childCount", Transform_get_childCount),
    TRANSFORM_CALL("GetChildCount", Transform_get_childCount),
    TRANSFORM_CALL("DetachChildren", Transform_DetachChildren),
    TRANSFORM_CALL("GetChild", Transform_GetChild),
    TRANSFORM_CALL("SetAsFirstSibling", Transform_SetAsFirstSibling),
    TRANSFORM_CALL("SetAsLastSibling", Transform_SetAsLastSibling),
    TRANSFORM_CALL("SetSiblingIndex", Transform_SetSiblingIndex),
    TRANSFORM_CALL("GetSiblingIndex", Transform_GetSiblingIndex),
    TRANSFORM_CALL("get_hierarchyCount", Transform_get_hierarchyCount),
    TRANSFORM_CALL("get_hierarchyCapacity", Transform_get_hierarchyCapacity),
    TRANSFORM_CALL("set_hierarchyCapacity", Transform_set_hierarchyCapacity),
    TRANSFORM_CALL("get_hasChanged", Transform_get_hasChanged),
    TRANSFORM_CALL("set_hasChanged", Transform_set_hasChanged),
    TRANSFORM_CALL("Find", Transform_Find),
    TRANSFORM_CALL("IsChildOf", Transform_IsChildOf),
    TRANSFORM_CALL("INTERNAL_CALL_LookAt", Transform_INTERNAL_CALL_LookAt),
    RECT_CALL("INTERNAL_get_rect", RectTransform_INTERNAL_get_rect),
    RECT_CALL("INTERNAL_get_anchorMin", RectTransform_INTERNAL_get_anchorMin),
    RECT_CALL("INTERNAL_set_anchorMin", RectTransform_INTERNAL_set_anchorMin),
    RECT_CALL("INTERNAL_get_anchorMax", RectTransform_INTERNAL_get_anchorMax),
    RECT_CALL("INTERNAL_set_anchorMax", RectTransform_INTERNAL_set_anchorMax),
    RECT_CALL("INTERNAL_get_anchoredPosition", RectTransform_INTERNAL_get_anchoredPosition),
    RECT_CALL("INTERNAL_set_anchoredPosition", RectTransform_INTERNAL_set_anchoredPosition),
    RECT_CALL("INTERNAL_get_sizeDelta", RectTransform_INTERNAL_get_sizeDelta),
    RECT_CALL("INTERNAL_set_sizeDelta", RectTransform_INTERNAL_set_sizeDelta),
    RECT_CALL("INTERNAL_get_pivot", RectTransform_INTERNAL_get_pivot),
    RECT_CALL("INTERNAL_set_pivot", RectTransform_INTERNAL_set_pivot),
    RECT_CALL("IsDriven", RectTransform_IsDriven),
    RECT_CALL("AddDrivenProperties", RectTransform_AddDrivenProperties),
    RECT_CALL("ClearDrivenProperties", RectTransform_ClearDrivenProperties),
    { "TovanEngine.DrivenRectTransformTracker::CanRecordModifications", reinterpret_cast<const void*>(DrivenRectTransformTracker_CanRecordModifications) },
    { nullptr, nullptr },
};
#undef TRANSFORM_CALL
#undef RECT_CALL
}

void RegisterTransformBindings()
{
    // The one symbol this code offers outside the namespace; it registers the Transform,
    // RectTransform and DrivenRectTransformTracker entries together, as they share a table.
    RegisterInternalCallBlock(transform_bindings::kTransformCalls);
}
