#pragma once
// The surface asset of colliders: frictions, bounciness and how each combines with the other
// surface of a contact. It owns one kit material with the same values, which every shape using
// it shares, so a change reaches them all at once. Copies made for one collider remember their
// owner. Main thread only.
#include <cstdint>
#include "Runtime/Objects/NamedObject.h"

namespace pk
{
class Material;
}

// Combine modes as stored and as the kit numbers them. Scripts number the middle two the other
// way round (0 average, 1 multiply, 2 minimum, 3 maximum); the accessors convert.
enum PhysicMaterialCombine : int32_t
{
    kCombineAverage = 0,
    kCombineMinimum = 1,
    kCombineMultiply = 2,
    kCombineMaximum = 3,
};

class PhysicMaterial : public NamedObject
{
    DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject)
public:
    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // All five values to the target, or to the own kit material when none is given.
    void ApplyTo(pk::Material* target = nullptr) const;
    // The kit's first material takes this object's values.
    void ApplyToDefaultMaterial() const;
    // The next awake makes a new kit material.
    void ReleaseMaterial();
    pk::Material* GetKitMaterial() const { return m_KitMaterial; }
    InstanceID GetOwnerInstanceID() const { return m_OwnerInstanceID; }

    // The owner's own copy of the shared material (or of the reset values without one); the
    // shared one itself when it is already that copy.
    static PhysicMaterial* CreateInstance(PhysicMaterial* shared, const Object* owner);

    // Out-of-range values are corrected and logged; a value that is not finite is stored as it
    // is but never reaches the kit.
    float GetDynamicFriction() const { return dynamicFriction; }
    void SetDynamicFriction(float value);
    float GetStaticFriction() const { return staticFriction; }
    void SetStaticFriction(float value);
    float GetBounciness() const { return bounciness; }
    void SetBounciness(float value);
    // In the scripts' numbering.
    int GetFrictionCombine() const;
    void SetFrictionCombine(int value);
    int GetBounceCombine() const;
    void SetBounceCombine(int value);

    // Stored numbering.
    int GetStoredFrictionCombine() const { return frictionCombine; }
    int GetStoredBounceCombine() const { return bounceCombine; }

private:
    bool IsDefaultMaterial() const;
    void RefreshDefault() const;

    // The stored names have no m_ prefix.
    int32_t frictionCombine = kCombineAverage;
    int32_t bounceCombine = kCombineAverage;
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;
    pk::Material* m_KitMaterial = nullptr;
    InstanceID m_OwnerInstanceID = kInstanceIDNone;
};

// Converts between the stored and the scripts' numbering (the same map both ways).
int ConvertCombineMode(int value);
// Before the kit goes away: every material lets go of its kit material.
void ReleaseAllPhysicMaterials();
