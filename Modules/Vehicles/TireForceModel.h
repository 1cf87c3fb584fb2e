#pragma once
// The tire model of every vehicle: forces from two friction curves (forward and sideways, ten
// consecutive floats at the wheel's tire data) at the wheel's slips, scaled by the tire load and
// kept inside the friction circle.
#include "External/VehicleKit/VehicleKit.h"

struct WheelFrictionCurve;

// The curve's value at a slip magnitude: a cubic rise to the extremum, a smooth step to the
// asymptote, then the asymptote.
float EvaluateFrictionCurve(const WheelFrictionCurve& curve, float slip);
void WheelTireForceModel(const pk::TireForceInput& input, pk::TireForceOutput& output);
