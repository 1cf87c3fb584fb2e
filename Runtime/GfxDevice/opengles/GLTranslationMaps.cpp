/*
 * Translates between GL enums and the engine's texture dimensions, vertex formats, object label
 * types and framebuffer targets. Init fills the tables that depend on the context's capabilities
 * and level, while the built-in texture targets are fixed. RegisterTextureTarget then adds further
 * targets and sampler types at run time. Both maps are arrays sorted by key: Insert keeps the
 * order that the binary search in Find relies on.
 */
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include <cstring>
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"

namespace
{
// Entry i belongs to dimension kFirstGLTextureDimension + i; BuiltinDimension and
// GetCandidateTarget both count on this order.
const uint32_t kBuiltinTargets[kGLTextureDimensionCount] = {
    GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER,
};

struct SamplerRow
{
    uint32_t samplerType;
    int32_t dimension;
};
// Rows may stand in any order, since Insert sorts them by sampler type. Several types share a
// dimension, but a type has one dimension only.
const SamplerRow kSamplerTypes[] = {
    {GL_SAMPLER_2D, 2}, {GL_SAMPLER_2D_SHADOW, 2}, {GL_SAMPLER_2D_MULTISAMPLE, 2}, {GL_INT_SAMPLER_2D, 2},
    {GL_INT_SAMPLER_2D_MULTISAMPLE, 2}, {GL_UNSIGNED_INT_SAMPLER_2D, 2}, {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_SAMPLER_3D, 3}, {GL_INT_SAMPLER_3D, 3}, {GL_UNSIGNED_INT_SAMPLER_3D, 3},
    {GL_SAMPLER_CUBE, 4}, {GL_SAMPLER_CUBE_SHADOW, 4}, {GL_INT_SAMPLER_CUBE, 4}, {GL_UNSIGNED_INT_SAMPLER_CUBE, 4},
    {GL_SAMPLER_2D_ARRAY, 5}, {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
    {GL_SAMPLER_BUFFER, 7}, {GL_INT_SAMPLER_BUFFER, 7}, {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7},
};

int32_t BuiltinDimension(uint32_t target)
{
    for (int32_t i = 0; i < kGLTextureDimensionCount; ++i)
    {
        if (kBuiltinTargets[i] == target)
            return kFirstGLTextureDimension + i;
    }
    return -1;
}

bool IsValidDimension(int32_t dimension)
{
    return dimension >= kFirstGLTextureDimension && dimension <= kLastGLTextureDimension;
}
}

GLTranslationMaps::GLTranslationMaps()
    : m_FramebufferTargets{0, 0}
{
    // Until Init runs, the tables read as zeros instead of indeterminate values.
    memset(m_Formats, 0, sizeof(m_Formats));
    memset(m_VertexFormats, 0, sizeof(m_VertexFormats));
    memset(m_ObjectLabelTypes, 0, sizeof(m_ObjectLabelTypes));
}

// Running it again rebuilds the tables without duplicate sampler entries, because Insert
// overwrites equal keys. Targets registered earlier stay.
void GLTranslationMaps::Init(const GraphicsCaps& caps, int32_t level)
{
    BuildFormatTable(caps);
    BuildSamplerTypeMap();
    BuildVertexFormatTable(level);
    BuildObjectLabelTable(caps);
    // Slot 0 is for drawing and slot 1 for reading; without separate binding points both name the
    // single GL_FRAMEBUFFER.
    const bool separate = caps.gl.separateReadDrawFramebuffers;
    m_FramebufferTargets[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTargets[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

int32_t GLTranslationMaps::Find(const dynamic_array<DimensionPair>& map, uint32_t key)
{
    // First pair whose key is not less than the one asked for.
    size_t low = 0;
    // The range is half open. With keys 10, 20, 30 and 20 asked for, the middle goes 1, then 0,
    // and low ends at 1, a match. For 25 low ends at 2, where the key is 30, so the result is -1,
    // as it is for an empty map.
    size_t high = map.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (map[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    return (low < map.size() && map[low].key == key) ? map[low].dimension : -1;
}

// Keeps keys ascending and unique; an existing key just gets the new dimension.
void GLTranslationMaps::Insert(dynamic_array<DimensionPair>& map, uint32_t key, int32_t dimension)
{
    size_t position = 0;
    while (position < map.size() && map[position].key < key)
        ++position;
    if (position < map.size() && map[position].key == key)
    {
        map[position].dimension = dimension;
        return;
    }
    // Appending only makes room. Adding 20 to 10, 30 gives 10, 30, 20; the loop moves 30 up from
    // the back, so nothing is overwritten before it is copied, and 20 then lands at position 1.
    map.push_back(DimensionPair{key, dimension});
    for (size_t i = map.size() - 1; i > position; --i)
        map[i] = map[i - 1];
    map[position] = DimensionPair{key, dimension};
}

void GLTranslationMaps::BuildSamplerTypeMap()
{
    for (const SamplerRow& row : kSamplerTypes)
        Insert(m_SamplerMap, row.samplerType, row.dimension);
}

void GLTranslationMaps::BuildVertexFormatTable(int32_t level)
{
    // The OES half-float extension of ES 2.0 uses a different enum value from the one that later
    // became core.
    const uint32_t halfType = IsGLES2Level(level) ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const GLVertexFormatGLES formats[kVertexFormatCount] = {
        {GL_FLOAT, kGLVertexModeFloat}, {halfType, kGLVertexModeFloat},
        {GL_UNSIGNED_BYTE, kGLVertexModeNormalized}, {GL_UNSIGNED_BYTE, kGLVertexModeNormalized},
        {GL_BYTE, kGLVertexModeNormalized}, {GL_UNSIGNED_SHORT, kGLVertexModeNormalized}, {GL_SHORT, kGLVertexModeNormalized},
        {GL_UNSIGNED_BYTE, kGLVertexModeInteger}, {GL_BYTE, kGLVertexModeInteger}, {GL_UNSIGNED_SHORT, kGLVertexModeInteger},
        {GL_SHORT, kGLVertexModeInteger}, {GL_UNSIGNED_INT, kGLVertexModeInteger}, {GL_INT, kGLVertexModeInteger},
    };
    memcpy(m_VertexFormats, formats, sizeof(formats));
}

void GLTranslationMaps::BuildObjectLabelTable(const GraphicsCaps& caps)
{
    // The order is that of GLObjectKindNames. Only the first five kinds have separate EXT enums,
    // so with debug output just those are overwritten and the last five serve both cases.
    const uint32_t extLabels[10] = {
        GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT,
        GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER,
    };
    memcpy(m_ObjectLabelTypes, extLabels, sizeof(extLabels));
    if (caps.gl.debugOutput)
    {
        const uint32_t khrLabels[5] = {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY};
        memcpy(m_ObjectLabelTypes, khrLabels, sizeof(khrLabels));
    }
}

int32_t GLTranslationMaps::GetTextureDimension(uint32_t target) const
{
    // Built-in targets need no map entry, so they are known even before Init; only registered ones
    // are in m_TargetMap.
    const int32_t builtin = BuiltinDimension(target);
    return builtin != -1 ? builtin : Find(m_TargetMap, target);
}

int32_t GLTranslationMaps::GetSamplerDimension(uint32_t samplerType) const
{
    return Find(m_SamplerMap, samplerType);
}

int32_t GLTranslationMaps::GetCandidateTargetCount(int32_t dimension) const
{
    if (!IsValidDimension(dimension))
        return 0;
    // The 1 is the built-in target, which every valid dimension has.
    return 1 + int32_t(m_FurtherTargets[dimension - kFirstGLTextureDimension].size());
}

uint32_t GLTranslationMaps::GetCandidateTarget(int32_t dimension, int32_t index) const
{
    if (!IsValidDimension(dimension) || index < 0 || index >= GetCandidateTargetCount(dimension))
        return 0;
    const int32_t slot = dimension - kFirstGLTextureDimension;
    // Index 0 is the built-in target and registered ones follow in order of registration, so index
    // 2 reads m_FurtherTargets[slot][1].
    return index == 0 ? kBuiltinTargets[slot] : m_FurtherTargets[slot][size_t(index - 1)];
}

bool GLTranslationMaps::RegisterTextureTarget(int32_t dimension, uint32_t target, uint32_t samplerType)
{
    if (!IsValidDimension(dimension))
        return false;
    // Both conflicts are checked before anything is inserted, so a refused call leaves the maps as
    // they were. A sampler type or target already known with the same dimension is no conflict.
    const int32_t samplerDimension = Find(m_SamplerMap, samplerType);
    if (samplerDimension != -1 && samplerDimension != dimension)
        return false;
    const int32_t targetDimension = GetTextureDimension(target);
    if (targetDimension != -1 && targetDimension != dimension)
        return false;
    if (samplerDimension == -1)
        Insert(m_SamplerMap, samplerType, dimension);
    // A known target, built-in or registered, is not listed again, so repeating a registration
    // adds no duplicate candidate. A new sampler type for it has been stored by now.
    if (targetDimension != -1)
        return true;
    Insert(m_TargetMap, target, dimension);
    m_FurtherTargets[dimension - kFirstGLTextureDimension].push_back(target);
    return true;
}

GLVertexFormatGLES GLTranslationMaps::GetVertexFormat(uint32_t code) const
{
    // The code is unsigned, so one comparison covers the range; a code past the end gets entry 0,
    // GL_FLOAT after Init.
    return code < uint32_t(kVertexFormatCount) ? m_VertexFormats[code] : m_VertexFormats[0];
}
