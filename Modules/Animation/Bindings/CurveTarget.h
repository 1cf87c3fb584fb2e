#pragma once
// Where one bound animation curve writes: a field of a component (float, bool, object reference),
// a GameObject's active state, a Transform channel, or a property of one of a renderer's
// materials; or a value served by a registered AnimatedPropertyHandler. Binding fills a target
// once (LegacyCurveBinding.h, PropertyBindingCache.h); sampled values then reach it through the
// operations below every frame. Main thread only.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class AnimatedPropertyHandler;
class Object;

enum CurveTargetKind : int32_t
{
    kCurveTargetUnbound = 0,
    kCurveTargetLocalPosition = 1,
    kCurveTargetLocalRotation = 2,
    kCurveTargetLocalScale = 3,
    kCurveTargetLocalEuler = 4,
    kCurveTargetFloat = 5,
    // A "bool" field, or a "UInt8" flagged as a boolean.
    kCurveTargetBool = 6,
    kCurveTargetGameObjectActive = 7,
    kCurveTargetMaterialReference = 8,
    // A "PPtr<Sprite>" field, or an engine-object reference field of a script.
    kCurveTargetObjectReference = 9,
    kCurveTargetMaterialFloat = 10,
    kCurveTargetMaterialVector = 11,
    kCurveTargetMaterialScaleOffset = 12,
};

// The kind word of a material target: bits 0-3 the kind, 4-27 the property name id, 28-31 the
// component.
inline int32_t PackMaterialKind(int32_t kind, int32_t propertyId, int32_t component)
{
    return int32_t((uint32_t(kind) & 0xFu) | ((uint32_t(propertyId) & 0xFFFFFFu) << 4) | (uint32_t(component) << 28));
}
inline int32_t MaterialKindOf(int32_t word) { return int32_t(uint32_t(word) & 0xFu); }
inline int32_t MaterialPropertyIdOf(int32_t word) { return int32_t((uint32_t(word) >> 4) & 0xFFFFFFu); }
inline int32_t MaterialComponentOf(int32_t word) { return int32_t(uint32_t(word) >> 28); }

struct CurveTarget
{
    // The animated field (kinds 5, 6, 8, 9) or the GameObject (7); for material kinds the
    // material index, stored as an integer.
    void* targetPtr = nullptr;
    int32_t kind = kCurveTargetUnbound;
    // The resolved attribute of the handler below, in the room the pointers' alignment leaves
    // after the kind: an Animator rewrites a target per bound curve on every rebind.
    uint32_t customAttribute = 0;
    // Set when a registered handler serves the curve.
    AnimatedPropertyHandler* customBinding = nullptr;
    Object* targetObject = nullptr;
    // Set by the legacy binder (BindCurveKey); the property binding cache leaves it alone, its
    // callers keep the target object alone.
    InstanceID targetInstanceID = kInstanceIDNone;
    // For the legacy Animation component's blending; binding leaves it 0.
    uint32_t blendMask = 0;

    // True when the stored value changed (float and bool fields); false for the GameObject's
    // active state and handler-served values.
    bool SetFloatValue(float value);
    float GetFloatValue() const;
    // A script's reference field receives the managed wrapper of the object (none for id 0), a
    // native one the instance id.
    bool SetObjectReference(InstanceID id);
    InstanceID GetObjectReference() const;
    // The awake-from-load of the written object, as after an animated write.
    static void AwakeTarget(Object& object);
};
static_assert(sizeof(CurveTarget) == 40, "a bound curve's target takes 40 bytes, without padding");

// Writes one sampled float: fields, the active state and handler-served values through
// SetFloatValue (true), material properties of the renderer's own material instance (false
// when the index is past the renderer's materials or no material can be had).
bool SetCurveTargetValue(CurveTarget& target, float value);
// Float and bool fields only: the target object awakes as after an animated write.
void NotifyCurveTargetWritten(const CurveTarget& target);
