// Script entries of Cloth. Each resolves the managed cloth first: a null or destroyed one raises
// NullReferenceException and does nothing else (the self-collision pair never looks at it).
#include "Modules/Cloth/ClothBindings.h"

#include <cstring>
#include "Modules/Cloth/Cloth.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

// Carries managed Cloth properties and methods to the native component by resolving the managed
// self and calling the matching accessor. Lists go out as newly created managed arrays and come in
// by overwriting the component's own lists, after which the collider setters have the component
// set up its colliders again. kClothCalls ties the managed names to these functions and has to be
// registered before scripts can reach them. The class handles needed to create arrays of cloth
// structs sit in one cached block, built on first request, then freed and rebuilt with the
// scripting domain.
struct ClothScriptingClasses
{
    // Element classes for the arrays that the coefficients and sphereColliders getters create. The
    // handles belong to the current scripting domain, so fetch them through
    // GetClothScriptingClasses each time instead of keeping a copy.
    ScriptingClassPtr clothSkinningCoefficient;
    ScriptingClassPtr clothSphereColliderPair;
};

namespace
{
const char kClothModuleAssembly[] = "TovanEngine.ClothModule.dll";
// Null means not built yet, or freed with the last domain; the next GetClothScriptingClasses call
// then builds it.
ClothScriptingClasses* s_Classes = nullptr;

// The managed pair: two object references, first then second.
struct ScriptSphereColliderPair
{
    ScriptingObjectPtr first;
    ScriptingObjectPtr second;
};
// The struct is laid directly over the elements of a managed array, so its size is also the array
// stride: pair 3 starts 48 bytes after pair 0.
static_assert(sizeof(ScriptSphereColliderPair) == 16, "the managed pair is two references");

// Runs on first use and again as the domain set-up callback. It overwrites s_Classes without
// looking at it, so the previous block must already have gone through FreeClothScriptingClasses.
void ReloadClothScriptingClasses()
{
    // The memory comes back uninitialised, so a field added to ClothScriptingClasses needs its own
    // lookup below.
    s_Classes = static_cast<ClothScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(ClothScriptingClasses), 16));
    s_Classes->clothSkinningCoefficient = FindScriptingClass(kClothModuleAssembly, "TovanEngine", "ClothSkinningCoefficient");
    s_Classes->clothSphereColliderPair = FindScriptingClass(kClothModuleAssembly, "TovanEngine", "ClothSphereColliderPair");
}

Cloth& Self(ScriptingObjectPtr self)
{
    Object* object = self ? GetEngineObjectFromScriptingObject(self) : nullptr;
    // An engine object of another type is refused like a null one, which is what makes the
    // static_cast below valid. The raise has to leave the function, since object may be null here.
    if (object == nullptr || !object->Is<Cloth>())
        RaiseNullException();
    return static_cast<Cloth&>(*object);
}

// Unlike Self, this does not raise: a null entry, or one whose native object is gone, becomes id
// 0. Wrap turns 0 back into null, so an empty slot survives a set followed by a get.
InstanceID NativeID(ScriptingObjectPtr managed)
{
    Object* object = managed ? GetEngineObjectFromScriptingObject(managed) : nullptr;
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The managed object of a stored reference, loading it when needed; null for 0 or a vanished one.
template<class T>
ScriptingObjectPtr Wrap(const PPtr<T>& reference)
{
    // The id is tested first so that an empty reference never reaches Get.
    return reference.GetInstanceID() != 0 ? GetScriptingWrapper(reference.Get()) : nullptr;
}

// Returns a copy, so script changes to the array do not reach the cloth. The raw copy relies on
// the managed Vector3 having the same layout as Vector3f.
ScriptingArrayPtr NewVector3Array(const dynamic_array<Vector3f>& values)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreVector3), sizeof(Vector3f), int32_t(values.size()));
    // An empty array has no element 0 whose address could be taken.
    if (!values.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Vector3f)), values.data(), values.size() * sizeof(Vector3f));
    return array;
}

// Makes a getter and setter pair from one property name: damping gives Cloth_get_damping and
// Cloth_set_damping, the names that kClothCalls lists. Clamping is left to the native setter, so a
// script may read back a different value from the one it wrote.
#define CLOTH_FLOAT_CALLS(Name, Getter, Setter)                                                \
    float Cloth_get_##Name(ScriptingObjectPtr self) { return Self(self).Getter(); }            \
    void Cloth_set_##Name(ScriptingObjectPtr self, float value) { Self(self).Setter(value); }
CLOTH_FLOAT_CALLS(sleepThreshold, GetSleepThreshold, SetSleepThreshold)
CLOTH_FLOAT_CALLS(bendingStiffness, GetBendingStiffness, SetBendingStiffness)
CLOTH_FLOAT_CALLS(stretchingStiffness, GetStretchingStiffness, SetStretchingStiffness)
CLOTH_FLOAT_CALLS(damping, GetDamping, SetDamping)
CLOTH_FLOAT_CALLS(friction, GetFriction, SetFriction)
CLOTH_FLOAT_CALLS(collisionMassScale, GetCollisionMassScale, SetCollisionMassScale)
CLOTH_FLOAT_CALLS(worldVelocityScale, GetWorldVelocityScale, SetWorldVelocityScale)
CLOTH_FLOAT_CALLS(worldAccelerationScale, GetWorldAccelerationScale, SetWorldAccelerationScale)
CLOTH_FLOAT_CALLS(clothSolverFrequency, GetSolverFrequency, SetSolverFrequency)
#undef CLOTH_FLOAT_CALLS

#define CLOTH_BOOL_CALLS(Name, Getter, Setter)                                                 \
    bool Cloth_get_##Name(ScriptingObjectPtr self) { return Self(self).Getter(); }             \
    void Cloth_set_##Name(ScriptingObjectPtr self, bool value) { Self(self).Setter(value); }
CLOTH_BOOL_CALLS(useGravity, GetUseGravity, SetUseGravity)
CLOTH_BOOL_CALLS(enabled, GetEnabled, SetEnabled)
CLOTH_BOOL_CALLS(enableContinuousCollision, GetUseContinuousCollision, SetUseContinuousCollision)
#undef CLOTH_BOOL_CALLS

void Cloth_INTERNAL_get_externalAcceleration(ScriptingObjectPtr self, Vector3f* value) { *value = Self(self).GetExternalAcceleration(); }
// The vector arrives by address and is read during the call; the getters write through the pointer
// in the same way.
void Cloth_INTERNAL_set_externalAcceleration(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetExternalAcceleration(*value); }
void Cloth_INTERNAL_get_randomAcceleration(ScriptingObjectPtr self, Vector3f* value) { *value = Self(self).GetRandomAcceleration(); }
void Cloth_INTERNAL_set_randomAcceleration(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetRandomAcceleration(*value); }

// Self collision is not simulated: the pair answers false and ignores the value, live or not.
bool Cloth_get_selfCollision(ScriptingObjectPtr) { return false; }
void Cloth_set_selfCollision(ScriptingObjectPtr, bool) {}

// One entry per particle, not per mesh vertex. Vertices welded together share a particle, so the
// array can be shorter than the mesh's vertex array; the normals below use the same indexing.
ScriptingArrayPtr Cloth_get_vertices(ScriptingObjectPtr self) { return NewVector3Array(Self(self).GetParticlePositions()); }
ScriptingArrayPtr Cloth_get_normals(ScriptingObjectPtr self) { return NewVector3Array(Self(self).GetParticleNormals()); }

// The float forms of the two switches: 1.0 when on; any value other than 0 turns them on.
float Cloth_get_useContinuousCollision(ScriptingObjectPtr self) { return Self(self).GetUseContinuousCollision() ? 1.0f : 0.0f; }
// Drives the same native switch as the bool property enableContinuousCollision, so both forms read
// the same state.
void Cloth_set_useContinuousCollision(ScriptingObjectPtr self, float value) { Self(self).SetUseContinuousCollision(value != 0.0f); }
float Cloth_get_useVirtualParticles(ScriptingObjectPtr self) { return Self(self).GetUseVirtualParticles() ? 1.0f : 0.0f; }
void Cloth_set_useVirtualParticles(ScriptingObjectPtr self, float value) { Self(self).SetUseVirtualParticles(value != 0.0f); }

void Cloth_INTERNAL_CALL_ClearTransformMotion(ScriptingObjectPtr self) { Self(self).ClearTransformMotion(); }

ScriptingArrayPtr Cloth_get_coefficients(ScriptingObjectPtr self)
{
    const dynamic_array<ClothConstrainCoefficients>& values = Self(self).GetCoefficients();
    const int32_t size = int32_t(sizeof(ClothConstrainCoefficients));
    // ClothConstrainCoefficients is asserted to be two raw floats, so the elements can be copied
    // as one block: 3 coefficients take 24 bytes.
    ScriptingArrayPtr array = CreateScriptingArray(GetClothScriptingClasses()->clothSkinningCoefficient, size, int32_t(values.size()));
    if (!values.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, size), values.data(), values.size() * sizeof(ClothConstrainCoefficients));
    return array;
}

void Cloth_set_coefficients(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    // A null array counts as length 0: it is accepted without effect when the cloth has no
    // coefficients and reported as a mismatch otherwise.
    const int32_t length = values ? GetScriptingArrayLength(values) : 0;
    Cloth& cloth = Self(self);
    // SetCoefficients takes its count from the stored array, not from the caller. Without this
    // test a shorter managed array would be read past its end.
    if (size_t(length) != cloth.GetCoefficients().size())
    {
        ErrorString("Number of coefficients must match number of vertices!");
        return;
    }
    if (length > 0)
        cloth.SetCoefficients(static_cast<const ClothConstrainCoefficients*>(GetScriptingArrayElementPtr(values, 0, sizeof(ClothConstrainCoefficients))));
}

void Cloth_SetEnabledFading(ScriptingObjectPtr self, bool enabled, float time) { Self(self).SetEnabledFading(enabled, time); }

ScriptingArrayPtr Cloth_get_capsuleColliders(ScriptingObjectPtr self)
{
    dynamic_array<PPtr<CapsuleCollider>>& capsules = Self(self).GetCapsuleColliders();
    ScriptingArrayPtr array = CreateScriptingArray(GetScriptingClassForType(CapsuleCollider::GetTypeStatic()), sizeof(void*), int32_t(capsules.size()));
    // Slots keep their order and number: a collider that no longer exists shows up as null instead
    // of being dropped.
    for (size_t i = 0; i < capsules.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), Wrap(capsules[i]));
    return array;
}

void Cloth_set_capsuleColliders(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    // Only a null array raises; an empty one is valid and clears the list. The test comes before
    // the cloth is resolved, so a null array is reported first.
    if (!values)
        RaiseNullReferenceException("capsuleColliders array is null");
    Cloth& cloth = Self(self);
    const int32_t length = GetScriptingArrayLength(values);
    dynamic_array<PPtr<CapsuleCollider>>& capsules = cloth.GetCapsuleColliders();
    // capsules refers to the component's own list, so the resize and the writes below change it in
    // place, and every slot is overwritten.
    capsules.resize_initialized(size_t(length));
    for (int32_t i = 0; i < length; ++i)
        capsules[size_t(i)] = PPtr<CapsuleCollider>::FromInstanceID(NativeID(GetScriptingArrayObjectElement(values, i)));
    // The list alone does not change the simulation; this call, made once after the last slot is
    // written, applies it.
    cloth.SetupColliders();
}

ScriptingArrayPtr Cloth_get_sphereColliders(ScriptingObjectPtr self)
{
    dynamic_array<Cloth::SphereColliderPair>& pairs = Self(self).GetSphereColliders();
    const int32_t size = int32_t(sizeof(ScriptSphereColliderPair));
    ScriptingArrayPtr array = CreateScriptingArray(GetClothScriptingClasses()->clothSphereColliderPair, size, int32_t(pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        ScriptSphereColliderPair* element = static_cast<ScriptSphereColliderPair*>(GetScriptingArrayElementPtr(array, int32_t(i), size));
        // The slot lies inside a managed array, so the reference goes through
        // StoreScriptingReference instead of a plain assignment, as a collector with write
        // barriers requires.
        StoreScriptingReference(&element->first, Wrap(pairs[i].first));
        StoreScriptingReference(&element->second, Wrap(pairs[i].second));
    }
    return array;
}

void Cloth_set_sphereColliders(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    if (!values)
        RaiseNullReferenceException("sphereColliders array is null");
    Cloth& cloth = Self(self);
    const int32_t length = GetScriptingArrayLength(values);
    dynamic_array<Cloth::SphereColliderPair>& pairs = cloth.GetSphereColliders();
    pairs.resize_initialized(size_t(length));
    for (int32_t i = 0; i < length; ++i)
    {
        const ScriptSphereColliderPair* element =
            static_cast<const ScriptSphereColliderPair*>(GetScriptingArrayElementPtr(values, i, int32_t(sizeof(ScriptSphereColliderPair))));
        // The two ends convert independently, so a pair with only its first collider set is stored
        // as that collider's id and 0.
        pairs[size_t(i)].first = PPtr<SphereCollider>::FromInstanceID(NativeID(element->first));
        pairs[size_t(i)].second = PPtr<SphereCollider>::FromInstanceID(NativeID(element->second));
    }
    cloth.SetupColliders();
}

// The adjacent string literals join, so "get_damping" becomes "TovanEngine.Cloth::get_damping".
// The cast drops the function's signature, so the compiler cannot notice a parameter list that
// differs from the managed declaration.
#define CLOTH_CALL(name, function) {"TovanEngine.Cloth::" name, reinterpret_cast<const void*>(function)}
// A new script call needs an entry here as well as its function. The null pair has to stay last
// because the table is passed on without a count.
const InternalCallEntry kClothCalls[] = {
    CLOTH_CALL("get_sleepThreshold", Cloth_get_sleepThreshold),
    CLOTH_CALL("set_sleepThreshold", Cloth_set_sleepThreshold),
    CLOTH_CALL("get_bendingStiffness", Cloth_get_bendingStiffness),
    CLOTH_CALL("set_bendingStiffness", Cloth_set_bendingStiffness),
    CLOTH_CALL("get_stretchingStiffness", Cloth_get_stretchingStiffness),
    CLOTH_CALL("set_stretchingStiffness", Cloth_set_stretchingStiffness),
    CLOTH_CALL("get_damping", Cloth_get_damping),
    CLOTH_CALL("set_damping", Cloth_set_damping),
    CLOTH_CALL("INTERNAL_get_externalAcceleration", Cloth_INTERNAL_get_externalAcceleration),
    CLOTH_CALL("INTERNAL_set_externalAcceleration", Cloth_INTERNAL_set_externalAcceleration),
    CLOTH_CALL("INTERNAL_get_randomAcceleration", Cloth_INTERNAL_get_randomAcceleration),
    CLOTH_CALL("INTERNAL_set_randomAcceleration", Cloth_INTERNAL_set_randomAcceleration),
    CLOTH_CALL("get_useGravity", Cloth_get_useGravity),
    CLOTH_CALL("set_useGravity", Cloth_set_useGravity),
    CLOTH_CALL("get_selfCollision", Cloth_get_selfCollision),
    CLOTH_CALL("set_selfCollision", Cloth_set_selfCollision),
    CLOTH_CALL("get_enabled", Cloth_get_enabled),
    CLOTH_CALL("set_enabled", Cloth_set_enabled),
    CLOTH_CALL("get_vertices", Cloth_get_vertices),
    CLOTH_CALL("get_normals", Cloth_get_normals),
    CLOTH_CALL("get_friction", Cloth_get_friction),
    CLOTH_CALL("set_friction", Cloth_set_friction),
    CLOTH_CALL("get_collisionMassScale", Cloth_get_collisionMassScale),
    CLOTH_CALL("set_collisionMassScale", Cloth_set_collisionMassScale),
    CLOTH_CALL("get_useContinuousCollision", Cloth_get_useContinuousCollision),
    CLOTH_CALL("set_useContinuousCollision", Cloth_set_useContinuousCollision),
    CLOTH_CALL("get_enableContinuousCollision", Cloth_get_enableContinuousCollision),
    CLOTH_CALL("set_enableContinuousCollision", Cloth_set_enableContinuousCollision),
    CLOTH_CALL("get_useVirtualParticles", Cloth_get_useVirtualParticles),
    CLOTH_CALL("set_useVirtualParticles", Cloth_set_useVirtualParticles),
    CLOTH_CALL("INTERNAL_CALL_ClearTransformMotion", Cloth_INTERNAL_CALL_ClearTransformMotion),
    CLOTH_CALL("get_coefficients", Cloth_get_coefficients),
    CLOTH_CALL("set_coefficients", Cloth_set_coefficients),
    CLOTH_CALL("get_worldVelocityScale", Cloth_get_worldVelocityScale),
    CLOTH_CALL("set_worldVelocityScale", Cloth_set_worldVelocityScale),
    CLOTH_CALL("get_worldAccelerationScale", Cloth_get_worldAccelerationScale),
    CLOTH_CALL("set_worldAccelerationScale", Cloth_set_worldAccelerationScale),
    CLOTH_CALL("SetEnabledFading", Cloth_SetEnabledFading),
    CLOTH_CALL("get_clothSolverFrequency", Cloth_get_clothSolverFrequency),
    CLOTH_CALL("set_clothSolverFrequency", Cloth_set_clothSolverFrequency),
    CLOTH_CALL("get_capsuleColliders", Cloth_get_capsuleColliders),
    CLOTH_CALL("set_capsuleColliders", Cloth_set_capsuleColliders),
    CLOTH_CALL("get_sphereColliders", Cloth_get_sphereColliders),
    CLOTH_CALL("set_sphereColliders", Cloth_set_sphereColliders),
    {nullptr, nullptr},
};
#undef CLOTH_CALL
} // namespace

const InternalCallEntry* GetClothInternalCalls() { return kClothCalls; }

void RegisterClothInternalCalls() { RegisterInternalCallBlock(kClothCalls); }

ClothScriptingClasses* GetClothScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        ReloadClothScriptingClasses();
        // Registered along with the first build: the reload callback refills the block for a new
        // domain and the free callback drops it before the old one goes.
        RegisterScriptingDomainCallbacks(ReloadClothScriptingClasses, FreeClothScriptingClasses);
    }
    return s_Classes;
}

void FreeClothScriptingClasses()
{
    if (s_Classes != nullptr)
        TOVAN_FREE(kMemScriptManager, s_Classes);
    // Clearing the pointer makes a second call do nothing and lets GetClothScriptingClasses see
    // that it must build again.
    s_Classes = nullptr;
}
