#pragma once
// Every translation of an engine code into a GL enum that depends on the running GL: the GL
// formats of each graphics format, texture targets and sampler types to texture dimensions,
// vertex formats, object-label identifiers and framebuffer targets. Filled once per wrapper
// initialisation on the device thread; afterwards only RegisterTextureTarget changes it.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

struct GLFormatDesc
{
    uint32_t internalFormat;
    uint32_t externalFormat;  // 0 for compressed formats
    uint32_t type;            // 0 for compressed formats
    uint32_t immutableStorage;  // non-zero: allocate with glTexStorage, fill with sub-image calls
};

enum GLVertexMode : uint32_t
{
    kGLVertexModeFloat = 0,
    kGLVertexModeInteger = 1,     // glVertexAttribIPointer
    kGLVertexModeNormalized = 2,
};

struct GLVertexFormatGLES
{
    uint32_t type;
    uint32_t mode;
};

// 2 2D, 3 3D, 4 cube map, 5 2D array, 6 cube-map array, 7 buffer.
const int32_t kFirstGLTextureDimension = 2;
const int32_t kLastGLTextureDimension = 7;
const int32_t kGLTextureDimensionCount = kLastGLTextureDimension - kFirstGLTextureDimension + 1;

class GLTranslationMaps
{
public:
    GLTranslationMaps();

    void Init(const GraphicsCaps& caps, int32_t level);

    // format must be below kGfxFormatCount.
    const GLFormatDesc& GetFormatDesc(int32_t format) const { return m_Formats[format]; }
    // -1 when unknown.
    int32_t GetTextureDimension(uint32_t target) const;
    int32_t GetSamplerDimension(uint32_t samplerType) const;
    // dimension must be 2 to 7.
    int32_t GetCandidateTargetCount(int32_t dimension) const;
    uint32_t GetCandidateTarget(int32_t dimension, int32_t index) const;
    // False (nothing changes) when the sampler type or the target already has another dimension.
    bool RegisterTextureTarget(int32_t dimension, uint32_t target, uint32_t samplerType);
    GLVertexFormatGLES GetVertexFormat(uint32_t code) const;
    uint32_t GetObjectLabelType(int32_t kind) const { return m_ObjectLabelTypes[kind]; }
    // 0 draw, 1 read.
    uint32_t GetFramebufferTarget(int32_t which) const { return m_FramebufferTargets[which]; }

private:
    struct DimensionPair
    {
        uint32_t key;
        int32_t dimension;
    };

    void BuildFormatTable(const GraphicsCaps& caps);
    void BuildSamplerTypeMap();
    void BuildVertexFormatTable(int32_t level);
    void BuildObjectLabelTable(const GraphicsCaps& caps);
    static int32_t Find(const dynamic_array<DimensionPair>& map, uint32_t key);
    static void Insert(dynamic_array<DimensionPair>& map, uint32_t key, int32_t dimension);

    uint32_t m_FramebufferTargets[2];
    dynamic_array<DimensionPair> m_TargetMap;
    dynamic_array<uint32_t> m_FurtherTargets[kGLTextureDimensionCount];
    dynamic_array<DimensionPair> m_SamplerMap;
    GLFormatDesc m_Formats[kGfxFormatCount];
    GLVertexFormatGLES m_VertexFormats[kVertexFormatCount];
    uint32_t m_ObjectLabelTypes[10];
};

// The graphics format of a GL internal format; 8 (RGBA8) for anything it does not know.
int32_t GraphicsFormatFromGL(uint32_t internalFormat);
