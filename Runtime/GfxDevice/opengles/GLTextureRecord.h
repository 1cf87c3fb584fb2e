#pragma once
// What the GL device knows of one engine texture: the texture-id map holds one of these per id.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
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
    // The sampling parameters last written to the GL texture, so that an equal set sends nothing:
    // they hold while the texture keeps the name they were written to and no reset came between
    // (see FindAppliedSampling).
    GfxTextureParams appliedSampling = {};
    int32_t appliedDecode = -1;
    uint32_t appliedSamplingName = 0;
    uint32_t appliedSamplingGeneration = 0;
};

// The record of a texture id, null when the id is unknown (under the map's reader lock).
GLTextureRecord* FindGLTextureRecord(int32_t textureId);
// The record of a texture id, created with the defaults and inserted when missing.
GLTextureRecord& GetOrCreateGLTextureRecord(int32_t textureId);

// The sampling parameters the texture's GL object holds, remembered for its current name since
// its last reset; null when unknown.
const GfxTextureParams* FindAppliedSampling(const GLTextureRecord& record, int32_t& decode);
bool SameSampling(const GfxTextureParams& a, const GfxTextureParams& b);
void RememberAppliedSampling(GLTextureRecord& record, const GfxTextureParams& params, int32_t decode);
// For every write to the GL texture's parameters that does not go through the sampling set: new
// storage, a comparison mode, a name handed in from outside.
void ForgetAppliedSampling(GLTextureRecord& record);
// GL state may have been changed outside the device: every texture's sampling is written again.
void ForgetAppliedSamplingOfAllTextures();
