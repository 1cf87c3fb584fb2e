#pragma once
// Binding of legacy animation curves, named by text (path below the animated root, component
// class, attribute), to CurveTargets. Transform channels, a GameObject's active state and the
// properties of a renderer's materials are resolved here; plain fields of other classes through
// the type tree of their class; everything else falls back to the property binding cache. Every
// failure is silent: the target keeps kind 0 and writers skip it. Main thread only.
#include <cstdint>
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class GameObject;
class Object;
class Transform;
class TypeTreeCache;
class CurveKeyTable;
struct CurveKey;
struct RTTI;

// Transform channels a bound key table animates, as BindCurveKeyTable reports them.
enum AnimatedChannelBits : int32_t
{
    kAnimatesPosition = 1 << 0,
    kAnimatesRotation = 1 << 1,
    kAnimatesScale = 1 << 3,
};

// The material attribute "[n].name", "[n].name.c" or their forms without the "[n]." prefix: the
// material index n (digits only, saturated at 2^31 - 1) and the packed kind word. False for a
// prefix without a following ".", an unknown component letter, or a property name whose id does
// not fit the kind word.
bool ParseMaterialAttribute(const char* attribute, int32_t& materialIndex, int32_t& kindWord);

// Pointer and kind of one attribute of a known target object of `type`; true when kind != 0.
bool ResolveCurveAttribute(TypeTreeCache& cache, const RTTI* type, Object& target, const char* attribute, void*& pointer, int32_t& kind);

// Finds the key's object below (or at, for path "") `root` and binds the key to it.
bool BindCurveKey(TypeTreeCache& cache, const CurveKey& key, CurveTarget& out, Transform& root);

// An object-reference curve's key: through a handler that takes reference curves (the sprite of a
// sprite renderer), else a reference field of the component (kind 9).
bool BindReferenceCurveKey(TypeTreeCache& cache, const CurveKey& key, CurveTarget& out, Transform& root);

// One target per live key of the table, at the key's index (kind 0 where binding failed); the
// top-most Transforms that a channel curve animates (none of them below another), and the
// animated channels (AnimatedChannelBits).
void BindCurveKeyTable(TypeTreeCache& cache, const CurveKeyTable& table, Transform& root, dynamic_array<CurveTarget>& targets,
    dynamic_array<Transform*>& topAnimatedTransforms, int32_t& channelMask);
// The same below the game object's Transform, without channels or top-most Transforms.
void BindCurveKeyTableToGameObject(TypeTreeCache& cache, const CurveKeyTable& table, GameObject& go, dynamic_array<CurveTarget>& targets);

// The fallback for classes not resolved here: the key as a GenericBinding, bound by the property
// binding cache against the found Transform.
bool BindThroughPropertyCache(const CurveKey& key, CurveTarget& out, GameObject& go, Transform& found, void*& pointer, int32_t& kind);
