/*
 * Holds friction and bounciness within 0 to 100000, whether they come from stored data or from a
 * setter. Both ways go through one clamp and differ only in what replaces a NaN.
 */
#include "Modules/Physics2D/PhysicsMaterial2D.h"

#include <cmath>
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(PhysicsMaterial2D, {.persistentTypeID = 62})

namespace
{
// A non-number keeps the default: it would compare false against both limits.
float KeptInRange(float value, float fallback)
{
    if (std::isnan(value))
        return fallback;
    // For example, -2 becomes 0, and 250000 or positive infinity becomes 100000.
    return value < 0.0f ? 0.0f : (value > PhysicsMaterial2D::kMaxValue ? PhysicsMaterial2D::kMaxValue : value);
}
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), friction(0.4f), bounciness(0.0f) {}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    friction = 0.4f;
    bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Stored data has no earlier good value, so a NaN falls back to the constructor's default.
    friction = KeptInRange(friction, 0.4f);
    bounciness = KeptInRange(bounciness, 0.0f);
}

// The current value is the fallback, so setting NaN changes nothing.
void PhysicsMaterial2D::SetFriction(float value) { friction = KeptInRange(value, friction); }
void PhysicsMaterial2D::SetBounciness(float value) { bounciness = KeptInRange(value, bounciness); }

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(friction);
    TRANSFER(bounciness);
}

IMPLEMENT_TRANSFERS(PhysicsMaterial2D)
