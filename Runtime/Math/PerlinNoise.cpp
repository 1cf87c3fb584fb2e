#include "Runtime/Math/PerlinNoise.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// The reference permutation of improved Perlin noise.
const uint8_t kPermutation[256] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240,
    21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88,
    237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83,
    111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216,
    80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186,
    3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17,
    182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129,
    22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238,
    210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184,
    84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78,
    66, 215, 61, 156, 180,
};

// The table stored twice in a row (indices up to 511), read modulo 256.
int P(int index)
{
    return kPermutation[index & 255];
}

float Fade(float t)
{
    return t * t * t * ((t * 6.0f - 15.0f) * t + 10.0f);
}

// The gradient of hash h in the plane z = 0 as factors of dx and dy, each -1, 0 or 1. The
// reference picks and negates the two terms with branches on the hash, which follows no pattern a
// processor could predict; the products by 1, -1 and 0 are exact, so the sums are the same.
const float kGradientX[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0};
const float kGradientY[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1};

float Grad(int hash, float dx, float dy)
{
    const int h = hash & 15;
    return kGradientX[h] * dx + kGradientY[h] * dy;
}

// |v| reduced modulo 256 (exact: the quotient by a power of two, its floor and the difference
// are all exact in double precision, as fmod's answer is), so that the truncation to an integer
// below is always defined.
float ReducedMagnitude(float v)
{
    const double magnitude = std::fabs(double(v));
    return float(magnitude - 256.0 * std::floor(magnitude * (1.0 / 256.0)));
}
} // namespace

float PerlinNoise2D(float inX, float inY)
{
    if (!std::isfinite(inX) || !std::isfinite(inY))
        return 0.0f;
    float x = ReducedMagnitude(inX);
    float y = ReducedMagnitude(inY);
    int32_t xInt = int32_t(x);
    int32_t yInt = int32_t(y);
    float fx = x - float(xInt);
    float fy = y - float(yInt);
    float u = Fade(std::min(fx, 1.0f));
    float v = Fade(std::min(fy, 1.0f));

    int xi = xInt & 255, yi = yInt & 255;
    int a = P(xi) + yi;
    int b = P(xi + 1) + yi;
    int h00 = P(P(a)), h10 = P(P(b)), h01 = P(P(a + 1)), h11 = P(P(b + 1));

    float g00 = Grad(h00, fx, fy);
    float g01 = Grad(h01, fx, fy - 1.0f);
    float lower = g00 + u * (Grad(h10, fx - 1.0f, fy) - g00);
    float upper = g01 + u * (Grad(h11, fx - 1.0f, fy - 1.0f) - g01);
    return lower + v * (upper - lower);
}

float ScriptingPerlinNoise(float x, float y)
{
    return (PerlinNoise2D(x, y) + 0.69f) / 1.483f;
}
