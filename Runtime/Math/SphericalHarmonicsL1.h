#pragma once
// First-order lighting coefficients: for each of red, green and blue the constant term followed
// by the x, y and z terms.
struct SphericalHarmonicsL1
{
    float sh[12];
};

// sh += other * weight, element by element.
void SphericalHarmonicsL1AddWeighted(SphericalHarmonicsL1& sh, const SphericalHarmonicsL1& other, float weight);

// From second-order coefficients stored as nine values per colour channel (27 floats), whose
// coefficients 0, 3, 1 and 2 are the constant, x, y and z terms.
void SphericalHarmonicsL1FromL2(SphericalHarmonicsL1& out, const float* l2);
