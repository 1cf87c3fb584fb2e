// The transfers of the stored shader records, compiled once here for every transfer kind.
#include "Runtime/Shaders/SerializedShader.h"
#include <cstring>
#include <type_traits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

namespace
{
// Whether the field just visited was found in the data: only the type-tree driven reader can
// miss one; the other kinds always visit it.
template<class TransferFunction>
bool FieldWasRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastProperty(); })
        return transfer.DidReadLastProperty();
    else
        return true;
}

// A property name stored as its text; "<noninit>" stands for no property.
template<class TransferFunction>
void TransferPropertyName(TransferFunction& transfer, FastPropertyName& name, const char* fieldName)
{
    core::string text(name.GetName(), kMemTempAlloc);
    transfer.Transfer(text, fieldName);
    if constexpr (TransferFunction::kIsReading)
    {
        if (FieldWasRead(transfer))
            name = FastPropertyName::FromName(text.c_str());
    }
}

// A value kept in a 32-bit member but stored as one signed byte, sign-extended when read.
template<class TransferFunction>
void TransferAsSInt8(TransferFunction& transfer, int32_t& member, const char* fieldName, TransferMetaFlags metaFlags = kNoTransferFlags)
{
    int8_t stored = int8_t(member);
    transfer.Transfer(stored, fieldName, metaFlags);
    if constexpr (TransferFunction::kIsReading)
    {
        if (FieldWasRead(transfer))
            member = stored;
    }
}

template<class TransferFunction>
void TransferAsSInt8(TransferFunction& transfer, uint8_t& member, const char* fieldName)
{
    int8_t stored = int8_t(member);
    transfer.Transfer(stored, fieldName);
    if constexpr (TransferFunction::kIsReading)
    {
        if (FieldWasRead(transfer))
            member = uint8_t(stored);
    }
}

int32_t LoadInt32(const uint8_t* bytes)
{
    int32_t value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

// The stored element of each parameter record a sub-program lists itself: its size in the stream
// (padding included) and how its bytes fill the record, the byte fields as TransferAsSInt8 reads
// them. Kept beside the records' Transfer functions, which define the same layout.
template<class Record>
struct StoredParameter;

// Vector and matrix parameters store the same fields; the last byte is the dimension of one and
// the row count of the other.
template<class Record, uint8_t Record::*kSizeByte>
struct StoredValueParameter
{
    static constexpr uint64_t kStride = 16;
    static void Decode(const uint8_t* s, Record& p)
    {
        p.m_NameIndex = LoadInt32(s);
        p.m_Index = LoadInt32(s + 4);
        p.m_ArraySize = LoadInt32(s + 8);
        p.m_Type = int8_t(s[12]);
        p.*kSizeByte = s[13];
    }
};

template<>
struct StoredParameter<VectorParameter> : StoredValueParameter<VectorParameter, &VectorParameter::m_Dim> {};
template<>
struct StoredParameter<MatrixParameter> : StoredValueParameter<MatrixParameter, &MatrixParameter::m_RowCount> {};

template<>
struct StoredParameter<TextureParameter>
{
    static constexpr uint64_t kStride = 16;
    static void Decode(const uint8_t* s, TextureParameter& p)
    {
        p.m_NameIndex = LoadInt32(s);
        p.m_Index = LoadInt32(s + 4);
        p.m_SamplerIndex = LoadInt32(s + 8);
        p.m_Dim = int8_t(s[12]);
    }
};

template<>
struct StoredParameter<BufferBinding>
{
    static constexpr uint64_t kStride = 8;
    static void Decode(const uint8_t* s, BufferBinding& p)
    {
        p.m_NameIndex = LoadInt32(s);
        p.m_Index = LoadInt32(s + 4);
    }
};

template<>
struct StoredParameter<UAVParameter>
{
    static constexpr uint64_t kStride = 12;
    static void Decode(const uint8_t* s, UAVParameter& p)
    {
        p.m_NameIndex = LoadInt32(s);
        p.m_Index = LoadInt32(s + 4);
        p.m_OriginalIndex = LoadInt32(s + 8);
    }
};

// Reads a list that lies whole in the plain reader's locked block, in the file's own byte order,
// straight from the block: the elements have a fixed stored size there, so one check covers them
// all. False, with nothing read, for anything else (another byte order, a list that crosses a
// block or the end of the range, a count that cannot be right, a failed allocation); the general
// path then reads it and reports what is wrong.
template<class Record>
bool ReadParameterListInPlace(StreamedBinaryRead& transfer, dynamic_array<Record>& list)
{
    typedef StoredParameter<Record> Stored;
    CachedReader& cache = transfer.GetCachedReader();
    uint8_t* start = cache.GetReadPointer();
    const uint8_t* end = cache.GetBlockEnd();
    // Elements align from the block start; the strides keep them aligned when the list starts so.
    if (transfer.IsSwappingBytes() || start > end || uint64_t(end - start) < sizeof(int32_t) || ((start - cache.GetBlockStart()) & 3) != 0)
        return false;
    const int32_t count = LoadInt32(start);
    uint8_t* elements = start + sizeof(int32_t);
    if (count < 0 || uint64_t(count) > uint64_t(end - elements) / Stored::kStride)
        return false;
    // Room as the general path's resize makes it, but asked for quietly: when memory is short the
    // general path asks again and reports the failure once. Records already there keep their
    // name text, as they do there.
    const size_t n = size_t(count);
    const size_t capacity = list.capacity();
    if ((n > capacity || !list.owns_data()) && !list.reserve(n > capacity && n < 2 * capacity ? 2 * capacity : n, kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    list.resize(n);
    Record* records = list.data();
    for (int32_t i = 0; i < count; ++i)
        Stored::Decode(elements + uint64_t(i) * Stored::kStride, records[i]);
    cache.SetReadPointer(elements + uint64_t(count) * Stored::kStride);
    transfer.Align();
    return true;
}

// A parameter list of a sub-program, aligned after.
template<class TransferFunction, class Record>
void TransferParameterList(TransferFunction& transfer, dynamic_array<Record>& list, const char* fieldName)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
    {
        if (ReadParameterListInPlace(transfer, list))
            return;
    }
    transfer.Transfer(list, fieldName, kAlignBytesFlag);
}

const char* const kRTBlendNames[kSerializedShaderRenderTargets] = {
    "rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3", "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7",
};

const char* const kProgramNames[kShaderProgramKindCount] = {
    nullptr, "progVertex", "progFragment", "progGeometry", "progHull", "progDomain",
};

const char* const kDefValueNames[4] = {"m_DefValue[0]", "m_DefValue[1]", "m_DefValue[2]", "m_DefValue[3]"};

typedef std::map<core::string, core::string> TagTextMap;
}

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(val);
    TransferPropertyName(transfer, name, "name");
}

template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
    TransferPropertyName(transfer, name, "name");
}

template<class TransferFunction>
void SerializedShaderRTBlendState::TransferValues(TransferFunction& transfer)
{
    TRANSFER(srcBlend);
    TRANSFER(destBlend);
    TRANSFER(srcBlendAlpha);
    TRANSFER(destBlendAlpha);
    TRANSFER(blendOp);
    TRANSFER(blendOpAlpha);
    TRANSFER(colMask);
}

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TransferValues(transfer);
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    TRANSFER(pass);
    TRANSFER(fail);
    TRANSFER(zFail);
    TRANSFER(comp);
}

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // Files hold the texts in name order; a text that two ids share keeps the later value.
    TagTextMap texts;
    if constexpr (!TransferFunction::kIsReading)
    {
        for (const auto& entry : tags)
            texts[ShaderTagIDToName(entry.first)] = ShaderTagIDToName(entry.second);
    }
    transfer.Transfer(texts, "tags");
    if constexpr (TransferFunction::kIsReading)
    {
        // The held map is added to, not replaced: a present name takes the stored value.
        if (FieldWasRead(transfer))
            for (const auto& entry : texts)
            {
                // A name the registry refused (the object added too many) keys nothing.
                const int32_t name = ShaderTagNameToID(entry.first);
                if (name != 0 || entry.first.empty())
                    tags[name] = ShaderTagNameToID(entry.second);
            }
    }
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Name);
    for (int i = 0; i < kSerializedShaderRenderTargets; ++i)
        transfer.Transfer(rtBlend[i], kRTBlendNames[i]);
    TRANSFER_WITH_FLAGS(rtSeparateBlend, kAlignBytesFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        // Version 1 kept a single blend block directly in the state.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            rtBlend[0].TransferValues(transfer);
            rtSeparateBlend = false;
        }
    }
    TRANSFER(zClip);
    TRANSFER(zTest);
    TRANSFER(zWrite);
    TRANSFER(culling);
    TRANSFER(offsetFactor);
    TRANSFER(offsetUnits);
    TRANSFER(alphaToMask);
    TRANSFER(stencilOp);
    TRANSFER(stencilOpFront);
    TRANSFER(stencilOpBack);
    TRANSFER(stencilReadMask);
    TRANSFER(stencilWriteMask);
    TRANSFER(stencilRef);
    TRANSFER(fogStart);
    TRANSFER(fogEnd);
    TRANSFER(fogDensity);
    TRANSFER(fogColor);
    TRANSFER(fogMode);
    TRANSFER(gpuProgramID);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
    TRANSFER_WITH_FLAGS(lighting, kAlignBytesFlag);
}

template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TransferAsSInt8(transfer, source, "source");
    TransferAsSInt8(transfer, target, "target");
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_Channels, kAlignBytesFlag);
    transfer.Align();
    int32_t sourceMap = int32_t(m_SourceMap);
    transfer.Transfer(sourceMap, "m_SourceMap");
    if constexpr (TransferFunction::kIsReading)
    {
        if (FieldWasRead(transfer))
            m_SourceMap = uint32_t(sourceMap);
    }
}

template<class TransferFunction>
void VectorParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferAsSInt8(transfer, m_Type, "m_Type");
    TransferAsSInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void MatrixParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferAsSInt8(transfer, m_Type, "m_Type");
    TransferAsSInt8(transfer, m_RowCount, "m_RowCount");
    transfer.Align();
}

template<class TransferFunction>
void TextureParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_SamplerIndex);
    TransferAsSInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void BufferBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
}

template<class TransferFunction>
void ConstantBuffer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER_WITH_FLAGS(m_MatrixParams, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_VectorParams, kAlignBytesFlag);
    TRANSFER(m_Size);
}

template<class TransferFunction>
void UAVParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_OriginalIndex);
}

template<class TransferFunction>
void SamplerParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}

template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BlobIndex);
    TRANSFER(m_Channels);
    TRANSFER_WITH_FLAGS(m_KeywordIndices, kAlignBytesFlag);
    TransferAsSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferAsSInt8(transfer, m_GpuProgramType, "m_GpuProgramType", kAlignBytesFlag);
    TransferParameterList(transfer, m_VectorParams, "m_VectorParams");
    TransferParameterList(transfer, m_MatrixParams, "m_MatrixParams");
    TransferParameterList(transfer, m_TextureParams, "m_TextureParams");
    TransferParameterList(transfer, m_BufferParams, "m_BufferParams");
    TRANSFER_WITH_FLAGS(m_ConstantBuffers, kAlignBytesFlag);
    TransferParameterList(transfer, m_ConstantBufferBindings, "m_ConstantBufferBindings");
    TransferParameterList(transfer, m_UAVParams, "m_UAVParams");
    TRANSFER_WITH_FLAGS(m_Samplers, kAlignBytesFlag);
    TRANSFER(m_ShaderRequirements);
}

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_SubPrograms, kAlignBytesFlag);
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsWriting)
    {
        if (BuildNameIndices() == PassNameTableResult::kKeywordIndexOverflow)
            ErrorStringFormat("Pass '%s' uses more names than its keyword indices can address; its keywords are not stored", m_Name.c_str());
    }
    TRANSFER(m_NameIndices);
    TRANSFER(m_Type);
    TRANSFER(m_State);
    TRANSFER(m_ProgramMask);
    for (int kind = kShaderProgramVertex; kind < kShaderProgramKindCount; ++kind)
        transfer.Transfer(m_Programs[kind], kProgramNames[kind]);
    TRANSFER_WITH_FLAGS(m_HasInstancingVariant, kAlignBytesFlag);
    TRANSFER(m_UseName);
    TRANSFER(m_Name);
    TRANSFER(m_TextureName);
    TRANSFER(m_Tags);
    if constexpr (TransferFunction::kIsReading)
        ResolveNameIndices();
}

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DefaultName);
    TRANSFER(m_TexDim);
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Description);
    TRANSFER_WITH_FLAGS(m_Attributes, kAlignBytesFlag);
    TRANSFER(m_Type);
    TRANSFER(m_Flags);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(m_DefValue[i], kDefValueNames[i]);
    TRANSFER(m_DefTexture);
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_Props, kAlignBytesFlag);
}

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(from);
    TRANSFER(to);
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_Passes, kAlignBytesFlag);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
}

template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PropInfo);
    TRANSFER_WITH_FLAGS(m_SubShaders, kAlignBytesFlag);
    TRANSFER(m_Name);
    TRANSFER(m_CustomEditorName);
    TRANSFER(m_FallbackName);
    TRANSFER_WITH_FLAGS(m_Dependencies, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_DisableNoSubshadersMessage, kAlignBytesFlag);
}

#define TOVAN_SHADER_RECORD_TRANSFER(Kind, Virtual, Record) template void Record::Transfer<Kind>(Kind & transfer);
#define TOVAN_SHADER_RECORD_TRANSFERS(Record) TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_SHADER_RECORD_TRANSFER, Record)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedShaderFloatValue)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedShaderVectorValue)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedShaderRTBlendState)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedStencilOp)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedTagMap)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedShaderState)
TOVAN_SHADER_RECORD_TRANSFERS(ShaderBindChannel)
TOVAN_SHADER_RECORD_TRANSFERS(ParserBindChannels)
TOVAN_SHADER_RECORD_TRANSFERS(VectorParameter)
TOVAN_SHADER_RECORD_TRANSFERS(MatrixParameter)
TOVAN_SHADER_RECORD_TRANSFERS(TextureParameter)
TOVAN_SHADER_RECORD_TRANSFERS(BufferBinding)
TOVAN_SHADER_RECORD_TRANSFERS(ConstantBuffer)
TOVAN_SHADER_RECORD_TRANSFERS(UAVParameter)
TOVAN_SHADER_RECORD_TRANSFERS(SamplerParameter)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedSubProgram)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedProgram)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedPass)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedTextureProperty)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedProperty)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedProperties)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedShaderDependency)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedSubShader)
TOVAN_SHADER_RECORD_TRANSFERS(SerializedShader)
