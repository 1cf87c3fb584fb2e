#pragma once
// What the property sheet asks of a texture object. The textures area installs the queries when
// it starts; until then a texture handed to a sheet is treated as no texture.
#include <cstdint>

class Texture;

struct TextureQueries
{
    int32_t (*getTextureId)(const Texture& texture);
    // The id of the texture's copy at its unscaled size when it keeps one (screen-space drawing).
    int32_t (*getUnscaledTextureId)(const Texture& texture);
    int32_t (*getDimension)(const Texture& texture);
    int32_t (*getVRUsage)(const Texture& texture);
    // Size of the GPU data, and the nominal size.
    int32_t (*getDataWidth)(const Texture& texture);
    int32_t (*getDataHeight)(const Texture& texture);
    int32_t (*getWidth)(const Texture& texture);
    int32_t (*getHeight)(const Texture& texture);
    // A memoryless colour surface cannot be sampled.
    bool (*isColorMemoryless)(const Texture& texture);
    float (*getTexelSizeX)(const Texture& texture);
    float (*getTexelSizeY)(const Texture& texture);
    int32_t (*getUsageMode)(const Texture& texture);
    int32_t (*getColorSpace)(const Texture& texture);
};

// The queries must outlive their use; nullptr uninstalls them.
void SetTextureQueries(const TextureQueries* queries);
const TextureQueries* GetTextureQueries();
