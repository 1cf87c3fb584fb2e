#pragma once
// The asset that carries the two surface values of 2D collision. It is passive: colliders copy
// its friction and bounciness (the restitution) into their shapes when they resolve a material,
// so a later change reaches shapes only when they are rebuilt or a material is assigned again.
#include "Runtime/Objects/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject)
public:
    static constexpr float kMaxValue = 100000.0f;

    PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;

    float GetFriction() const { return friction; }
    // Kept within [0, 100000]; nothing is notified.
    void SetFriction(float value);
    float GetBounciness() const { return bounciness; }
    void SetBounciness(float value);

private:
    // The stored names carry no "m_" prefix.
    float friction;
    float bounciness;
};
