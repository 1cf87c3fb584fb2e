#pragma once
// The physics kit measures angles in radians; the 2D components' properties and queries give them
// in degrees.
constexpr float kDegreesPerRadian = 57.29578f;
