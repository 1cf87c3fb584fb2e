#pragma once
// The render state of a stored pass and its value records. Every number of the state may be bound
// to a material property: in memory the property is a FastPropertyName id (-1 for a constant), in
// files its text ("<noninit>" for a constant). Tag maps hold tag-registry ids in memory and texts
// in files.
//
// kMinStoredSize in each record here and in the other stored shader records: the fewest bytes one
// stored value takes (every array and text empty, no padding), so that a count read from a file is
// held to the bytes left at that size per element. Counts are 4 bytes, texts count-prefixed; the
// tests check each figure against the record's generated type tree.
//
// kMinStoredSizeOfAnyVersion in the records that stored arrays hold (and in those records' parts
// that changed between versions): the same figure for the smallest version the record was ever
// stored in. The type-tree reader holds a count to it: the stored tree describes its own element
// and may claim one byte where no version of the record was ever that small.
#include <cstdint>
#include <map>
#include <type_traits>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Shaders/FastPropertyName.h"

struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name;

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float v) : val(v) {}
    static constexpr uint64_t kMinStoredSize = 4 + 4;  // val, name
    bool operator==(const SerializedShaderFloatValue& o) const { return val == o.val && name == o.name; }
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderFloatValue)
};

// The type-tree reader finds a stored value by its field name alone: older data named the record
// differently while its layout stayed the same.
namespace safe_read_detail
{
template<class T> struct IgnoresStoredTypeName;
template<> struct IgnoresStoredTypeName<SerializedShaderFloatValue> : std::true_type {};
}

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;
    static constexpr uint64_t kMinStoredSize = 4 * SerializedShaderFloatValue::kMinStoredSize + 4;

    bool operator==(const SerializedShaderVectorValue& o) const
    {
        return x == o.x && y == o.y && z == o.z && w == o.w && name == o.name;
    }
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderVectorValue)
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend;
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha;
    SerializedShaderFloatValue blendOp;
    SerializedShaderFloatValue blendOpAlpha;
    SerializedShaderFloatValue colMask{15.0f};
    static constexpr uint64_t kMinStoredSize = 7 * SerializedShaderFloatValue::kMinStoredSize;

    bool operator==(const SerializedShaderRTBlendState& o) const;
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderRTBlendState)
    // The seven values, in stored order; also what a version-1 state keeps directly in itself.
    template<class TransferFunction> void TransferValues(TransferFunction& transfer);
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass;
    SerializedShaderFloatValue fail;
    SerializedShaderFloatValue zFail;
    SerializedShaderFloatValue comp;
    static constexpr uint64_t kMinStoredSize = 4 * SerializedShaderFloatValue::kMinStoredSize;

    bool operator==(const SerializedStencilOp& o) const
    {
        return pass == o.pass && fail == o.fail && zFail == o.zFail && comp == o.comp;
    }
    DECLARE_SERIALIZE_NO_PPTR(SerializedStencilOp)
};

// Tag-name id to tag-value id.
struct SerializedTagMap
{
    std::map<int32_t, int32_t> tags;
    static constexpr uint64_t kMinStoredSize = 4;

    bool operator==(const SerializedTagMap& o) const { return tags == o.tags; }
    DECLARE_SERIALIZE_NO_PPTR(SerializedTagMap)
};

const int kSerializedShaderRenderTargets = 8;

struct SerializedShaderState
{
    core::string m_Name;
    SerializedShaderFloatValue zClip;
    SerializedShaderFloatValue zTest;
    SerializedShaderFloatValue zWrite;
    SerializedShaderFloatValue culling;
    SerializedShaderFloatValue offsetFactor;
    SerializedShaderFloatValue offsetUnits;
    SerializedShaderFloatValue alphaToMask;
    SerializedShaderRTBlendState rtBlend[kSerializedShaderRenderTargets];
    SerializedStencilOp stencilOp;
    SerializedStencilOp stencilOpFront;
    SerializedStencilOp stencilOpBack;
    SerializedShaderFloatValue stencilReadMask;
    SerializedShaderFloatValue stencilWriteMask;
    SerializedShaderFloatValue stencilRef;
    SerializedShaderFloatValue fogStart;
    SerializedShaderFloatValue fogEnd;
    SerializedShaderFloatValue fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    bool rtSeparateBlend = false;
    // Name, blend blocks and their flag, seven values, three stencil blocks, six values, the fog
    // colour, fog mode, program id, tags, LOD, lighting.
    static constexpr uint64_t kMinStoredSize = 4 + kSerializedShaderRenderTargets * SerializedShaderRTBlendState::kMinStoredSize + 1 +
        7 * SerializedShaderFloatValue::kMinStoredSize + 3 * SerializedStencilOp::kMinStoredSize +
        6 * SerializedShaderFloatValue::kMinStoredSize + SerializedShaderVectorValue::kMinStoredSize + 4 + 4 + 4 + 4 + 1;
    // Version 1: the seven blend values of one block in place of the eight blocks and their flag.
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize - kSerializedShaderRenderTargets * SerializedShaderRTBlendState::kMinStoredSize - 1 +
        SerializedShaderRTBlendState::kMinStoredSize;

    bool operator==(const SerializedShaderState& o) const;
    // Version 2 holds one blend block per render target; version 1 kept one block in the state.
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderState)
};
