#pragma once
// Soft limits, their springs and drives, as the configurable and character joints hold them, with
// the clamps their setters apply and the conversion of each into the kit's limit and drive
// parameters.
#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/StoredFormChecks.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

namespace Tovan
{
struct SoftJointLimitSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    DECLARE_SERIALIZE_NO_PPTR(SoftJointLimitSpring)
};

struct SoftJointLimit
{
    float limit = 0.0f;  // a distance, or an angle in degrees
    float bounciness = 0.0f;
    float contactDistance = 0.0f;  // 0 or less: the joint's default
    DECLARE_SERIALIZE_NO_PPTR(SoftJointLimit)
};

// The soft limit as the first stored form kept it, with its spring inside.
struct SoftJointLimitOld
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    DECLARE_SERIALIZE_NO_PPTR(SoftJointLimit_Tovan4)
};

struct JointDrive
{
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = 3.4028235e38f;
    DECLARE_SERIALIZE_NO_PPTR(JointDrive)
};

// The largest float below FLT_MAX: the upper bound of every clamped record value.
constexpr float kJointRecordMax = 3.40282326e38f;

// Degrees to radians in single precision, as the kit is given them.
float JointRadians(float degrees);
// NaN passes: every comparison with it is false.
float ClampJointValue(float value, float lo, float hi);

SoftJointLimitSpring ClampLimitSpring(const SoftJointLimitSpring& spring);
JointDrive ClampJointDrive(const JointDrive& drive);
// Bounciness to [0, 1] and contact distance to [0, max]; the limit itself is the caller's.
SoftJointLimit ClampLimitExtras(const SoftJointLimit& limit);

// The contact distance the kit gets: 1e-5 for a bouncy limit, else at least 0.2.
float FinalContactDistance(float restitution, float candidate);
pk::JointLinearLimit LinearLimitFor(const SoftJointLimit& limit, const SoftJointLimitSpring& spring);
pk::JointLimitCone SwingLimitFor(const SoftJointLimit& y, const SoftJointLimit& z, const SoftJointLimitSpring& spring);
// capToRange: the record's own contact distance is capped at the pair's range.
pk::JointAngularLimitPair TwistLimitFor(const SoftJointLimit& low, const SoftJointLimit& high, const SoftJointLimitSpring& spring, bool capToRange);
pk::D6JointDrive KitDrive(const JointDrive& drive);

// A limit of the first stored form, and the spring shared by two such limits: the stiffer
// spring and the stronger damper of the two.
SoftJointLimit FromOldLimit(const SoftJointLimitOld& old);
SoftJointLimitSpring SpringOfOldLimits(const SoftJointLimitOld& a, const SoftJointLimitOld& b);

template<class TransferFunction>
void SoftJointLimitSpring::Transfer(TransferFunction& transfer)
{
    TRANSFER(spring);
    TRANSFER(damper);
}

template<class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    TRANSFER(limit);
    TRANSFER(bounciness);
    TRANSFER(contactDistance);
}

template<class TransferFunction>
void SoftJointLimitOld::Transfer(TransferFunction& transfer)
{
    TRANSFER(limit);
    TRANSFER(bounciness);
    TRANSFER(spring);
    TRANSFER(damper);
}

template<class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(positionSpring);
    TRANSFER(positionDamper);
    TRANSFER(maximumForce);
    // The first stored drives had no working force cap: they drive without one.
    if (IsStoredFormOlderThan(transfer, 1))
        maximumForce = 3.4028235e38f;
}
} // namespace Tovan
