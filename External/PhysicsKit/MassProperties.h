#pragma once
// Mass, centre of mass and principal inertia of a dynamic actor from its simulation shapes, each
// of one uniform density: exact for spheres, boxes and capsules.
#include "External/PhysicsKit/KitMath.h"

namespace pk
{
class RigidDynamic;
class Shape;

struct MassProperties
{
    float mass = 0.0f;
    Vec3 centreOfMass;
    // The inertia about the centre of mass in its principal frame, and that frame's rotation.
    Vec3 inertia;
    Quat principalRotation;
};

// The shapes' mass properties for the given total mass; false when no shape simulates or the
// mass is not finite and positive. A given centre of mass replaces the computed one and the
// inertia is taken about it.
bool computeMassProperties(const Shape* const* shapes, unsigned count, float mass, const Vec3* centreOfMass, MassProperties& out);

// Applies the computed properties to the actor (its centre-of-mass pose, mass and inertia); false
// with nothing changed when there is nothing to compute from.
bool setMassAndUpdateInertia(RigidDynamic& actor, float mass, const Vec3* centreOfMass = nullptr);

// The mass is the density times the simulation shapes' volume, the centre and inertia follow.
// With no volume to weigh the body gets mass 1 and inertia (1, 1, 1), reported; a density that
// is not finite and positive is refused (reported) and changes nothing.
bool updateMassAndInertia(RigidDynamic& actor, float density);
} // namespace pk
