/*
 * Turns a wheel's slips into tire forces and a wheel torque. WheelTireForceModel takes two curves
 * from the wheel's shader data, evaluates each at the size of its slip and puts the sign back,
 * then scales by load, by the friction circle and lastly by stiffness. Numbers that are not finite
 * become 0 on the way in and on the way out, so one bad slip does not spread into the vehicle.
 */
#include "Modules/Vehicles/TireForceModel.h"

#include <cmath>
#include "Modules/Vehicles/WheelCollider.h"

namespace
{
float Sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }
float Finite(float x) { return std::isfinite(x) ? x : 0.0f; }

// A curve whose extremum value is 0 or not finite sets no bound on its axis: dividing by it would
// turn every force into NaN.
float CircleTerm(float force, float extremum)
{
    if (extremum == 0.0f || !std::isfinite(extremum))
        return 0.0f;
    const float ratio = force / extremum;
    return ratio * ratio;
}
} // namespace

float EvaluateFrictionCurve(const WheelFrictionCurve& curve, float slip)
{
    if (slip < curve.m_ExtremumSlip)
    {
        // With the extremum at slip 0.4 and value 1, a slip of 0.2 gives t = 0.5 and 0.5 + 0.25 -
        // 0.125 = 0.625. The slope is 0 at t = 1, so the next piece joins without a kink.
        const float t = slip / curve.m_ExtremumSlip;
        return (t + t * t - t * t * t) * curve.m_ExtremumValue;
    }
    if (slip < curve.m_AsymptoteSlip)
    {
        const float t = (slip - curve.m_ExtremumSlip) / (curve.m_AsymptoteSlip - curve.m_ExtremumSlip);
        const float d = curve.m_AsymptoteValue - curve.m_ExtremumValue;
        return -2.0f * d * t * t * t + 3.0f * d * t * t + curve.m_ExtremumValue;
    }
    return curve.m_AsymptoteValue;
}

void WheelTireForceModel(const pk::TireForceInput& input, pk::TireForceOutput& output)
{
    const WheelFrictionCurve* curves = static_cast<const WheelFrictionCurve*>(input.shaderData);
    output = pk::TireForceOutput();
    if (!curves)
        return;
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    const float longSlip = Finite(input.longSlip);
    const float latSlip = Finite(input.latSlip);
    const float fx = Finite(Sign(longSlip) * EvaluateFrictionCurve(forward, std::fabs(longSlip)));
    const float fy = Finite(-Sign(latSlip) * EvaluateFrictionCurve(sideways, std::fabs(latSlip)));
    const float n = CircleTerm(fx, forward.m_ExtremumValue) + CircleTerm(fy, sideways.m_ExtremumValue);
    float longitudinal = fx * input.tireLoad;
    float lateral = fy * input.tireLoad;
    // With both axes at their extremum n is 2, and each force is cut to about 0.71 of itself.
    // Stiffness is applied after this, so a stiffness above 1 can carry a force past the circle.
    if (n > 1.0f)
    {
        const float scale = 1.0f / std::sqrt(n);
        longitudinal *= scale;
        lateral *= scale;
    }
    output.tireLongForceMag = Finite(longitudinal * forward.m_Stiffness);
    output.tireLatForceMag = Finite(lateral * sideways.m_Stiffness);
    output.wheelTorque = Finite(-output.tireLongForceMag * input.wheelRadius);
    output.tireAlignMoment = 0.0f;
}
