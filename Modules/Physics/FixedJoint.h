#pragma once
// Holds the body rigidly to the connected body, or to the world.
#include "Modules/Physics/Joint.h"

namespace Tovan
{
class FixedJoint : public Joint
{
    DECLARE_OBJECT_CLASS(FixedJoint, Joint)
public:
    FixedJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // The anchor sits at the body's origin whatever the base chose.
    void Reset() override;
    void Create() override;
};
} // namespace Tovan
