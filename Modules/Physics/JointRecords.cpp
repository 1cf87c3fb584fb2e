/*
 * Turns stored joint records into kit parameters: angles go from degrees to radians, springs and
 * dampers are copied, and each limit's contact distance passes through FinalContactDistance. The
 * clamps are separate functions, and the conversions do not call them, so they take values as
 * given.
 */
#include "Modules/Physics/JointRecords.h"

#include <algorithm>

namespace Tovan
{
float JointRadians(float degrees) { return degrees / 360.0f * 2.0f * 3.1415927f; }

float ClampJointValue(float value, float lo, float hi) { return value < lo ? lo : value > hi ? hi : value; }

SoftJointLimitSpring ClampLimitSpring(const SoftJointLimitSpring& spring)
{
    return SoftJointLimitSpring{ClampJointValue(spring.spring, 0.0f, kJointRecordMax), ClampJointValue(spring.damper, 0.0f, kJointRecordMax)};
}

JointDrive ClampJointDrive(const JointDrive& drive)
{
    return JointDrive{ClampJointValue(drive.positionSpring, 0.0f, kJointRecordMax), ClampJointValue(drive.positionDamper, 0.0f, kJointRecordMax),
                      ClampJointValue(drive.maximumForce, 0.0f, kJointRecordMax)};
}

SoftJointLimit ClampLimitExtras(const SoftJointLimit& limit)
{
    SoftJointLimit out = limit;
    out.bounciness = ClampJointValue(limit.bounciness, 0.0f, 1.0f);
    out.contactDistance = ClampJointValue(limit.contactDistance, 0.0f, kJointRecordMax);
    return out;
}

// For a limit without bounce, the default candidates of the three limit builders (0.01, or at most
// 0.1) all come out as 0.2; only a larger distance from the record changes the result.
float FinalContactDistance(float restitution, float candidate) { return restitution > 0.0f ? 9.99999975e-6f : std::max(0.2f, candidate); }

pk::JointLinearLimit LinearLimitFor(const SoftJointLimit& limit, const SoftJointLimitSpring& spring)
{
    pk::JointLinearLimit out;
    out.value = limit.limit;
    out.restitution = limit.bounciness;
    out.bounceThreshold = 0.0f;
    out.stiffness = spring.spring;
    out.damping = spring.damper;
    out.contactDistance = FinalContactDistance(limit.bounciness, limit.contactDistance > 0.0f ? limit.contactDistance : 0.01f);
    return out;
}

pk::JointLimitCone SwingLimitFor(const SoftJointLimit& y, const SoftJointLimit& z, const SoftJointLimitSpring& spring)
{
    pk::JointLimitCone out;
    // A limit of exactly 0 becomes a quarter turn, not a closed cone, while 45 degrees becomes
    // 0.785. Apart from its angle nothing of z is used: bounciness and contact distance come from
    // y.
    out.yAngle = y.limit == 0.0f ? 1.5707964f : JointRadians(y.limit);
    out.zAngle = z.limit == 0.0f ? 1.5707964f : JointRadians(z.limit);
    out.restitution = y.bounciness;
    out.bounceThreshold = 0.5f;
    out.stiffness = spring.spring;
    out.damping = spring.damper;
    const float candidate = y.contactDistance > 0.0f ? JointRadians(y.contactDistance) : std::min(0.1f, 0.49f * std::min(out.yAngle, out.zAngle));
    out.contactDistance = FinalContactDistance(y.bounciness, candidate);
    return out;
}

pk::JointAngularLimitPair TwistLimitFor(const SoftJointLimit& low, const SoftJointLimit& high, const SoftJointLimitSpring& spring, bool capToRange)
{
    pk::JointAngularLimitPair out;
    out.lower = JointRadians(low.limit);
    out.upper = JointRadians(high.limit);
    out.restitution = low.bounciness;
    out.bounceThreshold = 0.5f;
    out.stiffness = spring.spring;
    out.damping = spring.damper;
    const float range = out.upper - out.lower;
    float candidate;
    // Bounciness and contact distance come from low alone. With limits of -10 and 10 degrees the
    // range is 0.349, so a contact distance of 30 degrees (0.524) is cut to 0.349 under capToRange
    // and stays 0.524 otherwise.
    if (low.contactDistance > 0.0f)
        candidate = capToRange ? std::min(JointRadians(low.contactDistance), range) : JointRadians(low.contactDistance);
    else
        candidate = std::min(0.1f, 0.49f * range);
    out.contactDistance = FinalContactDistance(low.bounciness, candidate);
    return out;
}

// The old spring and damper are dropped here and have to be fetched through SpringOfOldLimits;
// contact distance 0 selects the default.
SoftJointLimit FromOldLimit(const SoftJointLimitOld& old) { return SoftJointLimit{old.limit, old.bounciness, 0.0f}; }

SoftJointLimitSpring SpringOfOldLimits(const SoftJointLimitOld& a, const SoftJointLimitOld& b)
{
    // The two maxima are independent, so the result can mix both limits: springs 10 and 5 with
    // dampers 1 and 3 give 10 and 3.
    return SoftJointLimitSpring{std::max(a.spring, b.spring), std::max(a.damper, b.damper)};
}

pk::D6JointDrive KitDrive(const JointDrive& drive)
{
    pk::D6JointDrive out;
    out.stiffness = drive.positionSpring;
    out.damping = drive.positionDamper;
    out.forceLimit = drive.maximumForce;
    out.flags = 0;
    return out;
}
} // namespace Tovan
