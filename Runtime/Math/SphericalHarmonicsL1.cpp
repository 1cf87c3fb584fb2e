/*
 * Adds one weighted probe to another and cuts second-order coefficients down to first order by
 * picking and reordering, without rescaling.
 */
#include "Runtime/Math/SphericalHarmonicsL1.h"

void SphericalHarmonicsL1AddWeighted(SphericalHarmonicsL1& sh, const SphericalHarmonicsL1& other, float weight)
{
    for (int i = 0; i < 12; ++i)
        sh.sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL1FromL2(SphericalHarmonicsL1& out, const float* l2)
{
    // Green's x term, out.sh[5], reads l2[1 * 9 + 3] = l2[12].
    static const int kFromL2[4] = {0, 3, 1, 2};
    for (int channel = 0; channel < 3; ++channel)
        for (int term = 0; term < 4; ++term)
            out.sh[channel * 4 + term] = l2[channel * 9 + kFromL2[term]];
}
