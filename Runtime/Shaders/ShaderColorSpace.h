#pragma once
// The colour conversions of gamma-flagged sheet properties, per component in single precision.
// Values above 1 follow the plain powers 2.2 and 1/2.2; negative values keep their sign on the
// way to linear and become 0 on the way back.
float SheetGammaToLinear(float value);
float SheetLinearToGamma(float value);
