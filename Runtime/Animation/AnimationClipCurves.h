#pragma once
// The curve records an AnimationClip keeps: transform curves by path (rotation, Euler, position,
// scale), float and object-reference curves of any property, and the binding table of its
// compiled form. Their transfers are instantiated in AnimationClipCurves.cpp.
#include <cstdint>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/PPtr.h"

struct RTTI;

// The class of a script asset, named for references only: the script class lives above the
// animation layer, and curves never dereference the script they name.
struct StoredMonoScript
{
    static constexpr const char* GetClassNameStatic() { return "MonoScript"; }
};

// A class's persistent type id as curves and bindings store it: 4 bytes under the type name
// "Type*", -1 for no class.
struct StoredClassID
{
    int32_t persistentTypeID = -1;
};

// -1 for null.
int32_t PersistentIDOfType(const RTTI* type);
// The registered type of a stored id; an id no class has gets a placeholder type so that it
// survives a read-write round trip; -1 gives null.
const RTTI* TypeFromPersistentID(int32_t persistentTypeID);

// While alive (one stored clip's read on this thread), the class ids the read meets that no
// class has make at most kMaxUnknownClassesPerRead placeholder types; further unknown ids read as
// no class, with one error for the read. A placeholder lasts for the process, so without the cap
// a hostile file would grow the type registry by its size. Scopes nest: the outermost counts.
class UnknownClassIdScope
{
public:
    static constexpr size_t kMaxUnknownClassesPerRead = 256;
    UnknownClassIdScope();
    ~UnknownClassIdScope();
    UnknownClassIdScope(const UnknownClassIdScope&) = delete;
    UnknownClassIdScope& operator=(const UnknownClassIdScope&) = delete;
};

struct FloatCurve;
// Whether the curve animates a property of `type` (null: never). Compared by persistent id, so a
// placeholder record made for the id while its class was absent still counts.
bool IsCurveOfClass(const FloatCurve& curve, const RTTI* type);

// The curve records have constructors of their own: a curve array grown by a read then builds
// each record from its members' defaults instead of clearing all of its bytes first.
struct QuaternionCurve
{
    QuaternionCurve() {}
    core::string path;
    AnimationCurveQuat curve;

    static constexpr uint64_t kMinStoredSize = 20;
    DECLARE_SERIALIZE_NO_PPTR(QuaternionCurve)
};

// Euler (degrees), position and scale curves.
struct Vector3Curve
{
    Vector3Curve() {}
    core::string path;
    AnimationCurveVec3 curve;

    static constexpr uint64_t kMinStoredSize = 20;
    DECLARE_SERIALIZE_NO_PPTR(Vector3Curve)
};

struct FloatCurve
{
    FloatCurve() {}
    core::string path;
    core::string attribute;
    const RTTI* classID = nullptr;
    PPtr<StoredMonoScript> script;
    AnimationCurve curve;

    static constexpr uint64_t kMinStoredSize = 40;
    DECLARE_SERIALIZE(FloatCurve)
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static constexpr uint64_t kMinStoredSize = 16;
    DECLARE_SERIALIZE(PPtrKeyframe)
};

struct PPtrCurve
{
    PPtrCurve() {}
    core::string path;
    core::string attribute;
    const RTTI* classID = nullptr;
    PPtr<StoredMonoScript> script;
    dynamic_array<PPtrKeyframe> curve{kMemDynamicArray};

    static constexpr uint64_t kMinStoredSize = 28;
    DECLARE_SERIALIZE(PPtrCurve)
};

// Binding kinds of the compiled clip that this layer names.
const uint32_t kBindTransformPosition = 1;
const uint32_t kBindTransformRotation = 2;
const uint32_t kBindTransformScale = 3;
const uint32_t kBindTransformEuler = 4;
const uint8_t kBindMuscleCustomType = 8;

// One value the compiled clip drives. Stored under "GenericBinding", version 2 (version 1
// stored the bound class as "classID").
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    int32_t typeID = -1;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static constexpr uint64_t kMinStoredSize = 28;
    DECLARE_SERIALIZE(GenericBinding)
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static constexpr uint64_t kMinStoredSize = 8;
    DECLARE_SERIALIZE(AnimationClipBindingConstant)
};
