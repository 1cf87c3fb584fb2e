#pragma once
// The render state of a stored pass and its value records. Every number of the state may be bound
// to a material property: in memory the property is a FastPropertyName id (-1 for a constant), in
// files its text ("<noninit>" for a constant). Tag maps hold tag-registry ids in memory and texts
// in files.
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

    bool operator==(const SerializedShaderState& o) const;
    // Version 2 holds one blend block per render target; version 1 kept one block in the state.
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderState)
};
