#pragma once
// What the GL device knows of one engine texture: the texture-id map holds one of these per id.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/GLConstants.h"

const int32_t kGLTextureRecordDefaultFormat = 8;

struct alignas(16) GLTextureRecord
{
    uint32_t name = 0;          // 0 until a GL name is generated
    int64_t writeTime = 0;      // barrier clock of the last GPU write, 0 when never written
    uint32_t target = GL_TEXTURE_2D;
    int32_t format = kGLTextureRecordDefaultFormat;
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 1;          // layers, volume depth, 6 for a cube map
    int32_t mipCount = 1;
    uint32_t internalFormat = 0;
    uint32_t linearViewName = 0;  // the linear-format view of an sRGB texture, 0 when none
};

// The record of a texture id, null when the id is unknown (under the map's reader lock).
GLTextureRecord* FindGLTextureRecord(int32_t textureId);
// The record of a texture id, created with the defaults and inserted when missing.
GLTextureRecord& GetOrCreateGLTextureRecord(int32_t textureId);
