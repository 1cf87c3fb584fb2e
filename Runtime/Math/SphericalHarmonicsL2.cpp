/*
 * Accumulates light into 27 coefficients and turns them back into colours. The Add methods and
 * operator+= build on the old contents, so a probe has to start from Clear, SetFromL1 or FromL1.
 * First-order light is widened by FromL1 and then takes the ordinary weighted sum. Evaluate
 * computes from the packing of GetShaderConstants, so both outputs follow one polynomial.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/SphericalHarmonicsL1.h"
#include "Runtime/Math/Vector3f.h"

void SphericalHarmonicsL2::Clear()
{
    for (float& v : sh)
        v = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    // other may be this same probe: element i depends on index i alone, so a += a doubles it.
    for (int i = 0; i < kCoefficientCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kCoefficientCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    // k0 has no direction factor, so adding 0.2 here raises the evaluated red by 0.2 in every
    // direction.
    sh[0] += color.r;
    sh[9] += color.g;
    sh[18] += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    // Each term: polynomial × basis normalization × (normalization × convolution weight / π,
    // signed so that the negated odd polynomials come back to the evaluation form).
    const float x = direction.x, y = direction.y, z = direction.z;
    const float basis[9] = {
        1.0f * 0.2820948f * 0.2820948f,
        -y * 0.48860252f * -0.32573497f,
        z * 0.48860252f * 0.32573497f,
        -x * 0.48860252f * -0.32573497f,
        x * y * 1.0925485f * 0.27313709f,
        -y * z * 1.0925485f * -0.27313709f,
        (z * z - 0.33333334f) * 0.9461747f * 0.078847893f,
        -x * z * 1.0925485f * -0.27313709f,
        (x * x - y * y) * 0.54627424f * 0.13656855f,
    };
    // 16π/17: the overall intensity scale of a directional light.
    const float kLightScale = 2.956793f;
    // With this scale a white light along +z gives k0 ≈ 0.2353, k2 ≈ 0.4706 and k6 ≈ 0.1471, and
    // evaluating along +z gives k0 + k2 + 2·k6 ≈ 1, the light's own colour.
    const float channel[3] = {color.r * kLightScale, color.g * kLightScale, color.b * kLightScale};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 9; ++i)
            sh[c * 9 + i] += basis[i] * channel[c];
}

void SphericalHarmonicsL2::GetShaderConstants(float out[kShaderConstantCount]) const
{
    for (int c = 0; c < 3; ++c)
    {
        const float* k = sh + 9 * c;
        float* a = out + 4 * c;
        float* b = out + 12 + 4 * c;
        a[0] = k[3];
        a[1] = k[1];
        a[2] = k[2];
        // k6·(3z² − 1) is split in two: −k6 joins the constant here, and 3·k6 multiplies z²
        // through b[2].
        a[3] = k[0] - k[6];
        b[0] = k[4];
        b[1] = k[5];
        b[2] = 3.0f * k[6];
        b[3] = k[7];
        out[24 + c] = k[8];
    }
    out[27] = 1.0f;
}

void SphericalHarmonicsL2::Evaluate(const Vector3f* directions, int count, ColorRGBAf* out) const
{
    if (count <= 0)
        return;
    // Packed once per call, since the constants do not depend on the direction.
    float constants[kShaderConstantCount];
    GetShaderConstants(constants);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& n = directions[i];
        const float linear[4] = {n.x, n.y, n.z, 1.0f};
        const float quadratic[4] = {n.x * n.y, n.y * n.z, n.z * n.z, n.z * n.x};
        const float last = n.x * n.x - n.y * n.y;
        for (int c = 0; c < 3; ++c)
        {
            const float* a = constants + 4 * c;
            const float* b = constants + 12 + 4 * c;
            float av = a[0] * linear[0] + a[1] * linear[1] + a[2] * linear[2] + a[3] * linear[3];
            float bv = b[0] * quadratic[0] + b[1] * quadratic[1] + b[2] * quadratic[2] + b[3] * quadratic[3];
            out[i][c] = av + bv + constants[24 + c] * last;
        }
        out[i].a = 1.0f;
    }
}

void SphericalHarmonicsL2::SetFromL1(const SphericalHarmonicsL1& l1)
{
    for (int c = 0; c < 3; ++c)
    {
        const float* terms = l1.sh + 4 * c;
        float* k = sh + 9 * c;
        // The source order is constant, x, y, z and the target order constant, y, z, x, so terms
        // 1, 2, 3, 4 become k0 = 1, k1 = 6, k2 = 8, k3 = 4.
        k[0] = terms[0];
        k[1] = 2.0f * terms[2];
        k[2] = 2.0f * terms[3];
        k[3] = 2.0f * terms[1];
        // Zeroed so that no quadratic part of the earlier contents survives.
        for (int i = 4; i < 9; ++i)
            k[i] = 0.0f;
    }
}

SphericalHarmonicsL2 SphericalHarmonicsL2::FromL1(const SphericalHarmonicsL1& l1)
{
    SphericalHarmonicsL2 result;
    result.SetFromL1(l1);
    return result;
}

void SphericalHarmonicsL2::AddL1Weighted(const SphericalHarmonicsL1& l1, float weight)
{
    AddWeighted(FromL1(l1), weight);
}
