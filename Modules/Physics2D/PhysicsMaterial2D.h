#pragma once
// The 2D physics material asset as the class registry knows it; the settings and bodies refer to
// it. Its friction and bounciness arrive with the colliders that read them.
#include "Runtime/Objects/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(PhysicsMaterial2D, NamedObject)
public:
    PhysicsMaterial2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};
