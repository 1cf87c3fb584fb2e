#pragma once
// The sprite benchmarks' texture: white, its alpha value noise on an 8-pixel lattice thresholded
// at one half, so that it holds many blobs and holes.
#include <cstdint>
#include <random>
#include <vector>
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

inline void FillNoisyAlpha(Texture2D& texture, int size, uint32_t seed)
{
    std::mt19937 engine{seed};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int cells = size / 8 + 2;
    std::vector<float> lattice(size_t(cells) * cells);
    for (float& v : lattice)
        v = unit(engine);
    uint8_t* pixels = texture.GetWritableTextureData()->GetImagePixels(0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float fx = x / 8.0f, fy = y / 8.0f;
            const int ix = int(fx), iy = int(fy);
            const float tx = fx - ix, ty = fy - iy;
            auto at = [&](int cx, int cy) { return lattice[size_t(cy) * cells + cx]; };
            const float v = (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) + (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
            uint8_t* p = pixels + (size_t(y) * size + x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = v > 0.5f ? 255 : 0;
        }
}
