#pragma once
// The CPU-side state of a set of GI output atlas textures that systems write into: per texture
// the flags the runtime manager uploads and tests convergence by, and the use count the systems
// writing into the set hold (each system two: one per output).
#include <atomic>
#include <cstdint>

struct GIAtlasTextureState
{
    bool uploadPending = false;
    bool hasData = false;
};

struct GIAtlasTextureSet
{
    enum TextureIndex
    {
        kIrradiance = 0,
        kDirectionality = 1,
        kThird = 2,
    };
    // Decremented with atomic operations by systems as they go; read on the main thread.
    std::atomic<int32_t> useCount{0};
    GIAtlasTextureState textures[3];
    // The engine textures (instance ids, 0 when absent): irradiance, directionality and the
    // systems' precomputed texture.
    int32_t textureIDs[3] = {0, 0, 0};
};
