/*
 * Finds or creates per-texture records in the texture-id map and tracks which sampling parameters
 * a GL texture already holds. Remembered sampling is stamped with the texture's GL name and a
 * global generation, and counts only while both still match. One record is forgotten by clearing
 * its stamp, all of them by advancing the generation, with no walk over the map.
 */
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include <atomic>
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"

GLTextureRecord* FindGLTextureRecord(int32_t textureId)
{
    if (!TextureIdMap::Exists())
        return nullptr;
    return static_cast<GLTextureRecord*>(TextureIdMap::Query(textureId));
}

GLTextureRecord& GetOrCreateGLTextureRecord(int32_t textureId)
{
    if (GLTextureRecord* found = FindGLTextureRecord(textureId))
        return *found;
    GLTextureRecord* record = TOVAN_NEW(GLTextureRecord, kMemGfxDevice)();
    if (TextureIdMap::Exists())
        TextureIdMap::Update(textureId, record);
    return *record;
}

namespace
{
// Starts at 1, so that a record that never remembered its sampling (generation 0) never matches.
std::atomic<uint32_t> s_SamplingGeneration{1};
}

bool SameSampling(const GfxTextureParams& a, const GfxTextureParams& b)
{
    return a.dimension == b.dimension && a.filterMode == b.filterMode && a.wrapU == b.wrapU && a.wrapV == b.wrapV && a.wrapW == b.wrapW &&
           a.anisoLevel == b.anisoLevel && a.mipBias == b.mipBias && a.hasMipMaps == b.hasMipMaps && a.colorSpace == b.colorSpace &&
           a.shadowSamplingMode == b.shadowSamplingMode;
}

// On a null return decode keeps the caller's value. The returned pointer leads into the record, so
// the next RememberAppliedSampling on it changes what the caller sees.
const GfxTextureParams* FindAppliedSampling(const GLTextureRecord& record, int32_t& decode)
{
    if (record.name == 0 || record.appliedSamplingName != record.name ||
        record.appliedSamplingGeneration != s_SamplingGeneration.load(std::memory_order_relaxed))
        return nullptr;
    decode = record.appliedDecode;
    return &record.appliedSampling;
}

void RememberAppliedSampling(GLTextureRecord& record, const GfxTextureParams& params, int32_t decode)
{
    record.appliedSampling = params;
    record.appliedDecode = decode;
    // Stamping the name makes the memory lapse by itself when the record gets another GL texture:
    // sampling stored for name 5 no longer matches once name is 6.
    record.appliedSamplingName = record.name;
    record.appliedSamplingGeneration = s_SamplingGeneration.load(std::memory_order_relaxed);
}

void ForgetAppliedSampling(GLTextureRecord& record)
{
    record.appliedSamplingName = 0;
    record.appliedSamplingGeneration = 0;
}

void ForgetAppliedSamplingOfAllTextures()
{
    // A record stamped with generation 3 stops matching as soon as the counter reads 4.
    s_SamplingGeneration.fetch_add(1, std::memory_order_relaxed);
}
