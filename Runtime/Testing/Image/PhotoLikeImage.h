#pragma once
// A seeded photo-like RGBA32 test image (smooth gradients, hard edges and a little noise) and the
// PSNR of its colour channels after a round trip; shared by the compressor tests and benchmarks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace imagetests
{
// frequency scales the gradients (larger images want slower ones); alpha holds x ^ y.
inline std::vector<uint8_t> PhotoLikeImage(int side, uint32_t seed, double frequency)
{
    std::vector<uint8_t> image(size_t(side) * side * 4);
    const int edgeX = std::max(4, int(37 / frequency)), edgeY = std::max(4, int(53 / frequency));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            uint8_t* p = &image[(size_t(y) * side + x) * 4];
            for (int c = 0; c < 3; ++c)
            {
                seed = seed * 1664525u + 1013904223u;
                double v = 128 + 90 * std::sin(frequency * (x * 0.031 * (c + 1) + y * 0.017)) * std::cos(frequency * y * 0.023 - c) +
                           ((x / edgeX + y / edgeY) % 2 ? 20 : -20) + int(seed >> 28) - 8;
                p[c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
            p[3] = uint8_t(x ^ y);
        }
    return image;
}

// Peak signal-to-noise ratio of the R, G and B bytes of two RGBA32 images, in dB.
inline double ColorPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double error = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (i % 4 == 3)
            continue;
        double d = double(a[i]) - double(b[i]);
        error += d * d;
        ++count;
    }
    return 10 * std::log10(255.0 * 255.0 / (error / double(count)));
}
}
