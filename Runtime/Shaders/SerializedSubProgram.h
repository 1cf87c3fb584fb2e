#pragma once
// One compiled variant of one program kind of a stored pass, with the tables that bind the
// program's inputs. Parameter records keep their name only by index into the pass's name table
// in files; in memory they also hold the name text, filled after a read. Fields that files keep
// in one signed byte live in 32-bit members.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Shaders/ParserBindChannels.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"

const uint32_t kSerializedNoBlobIndex = 0xFFFFFFFFu;
// A variant for every hardware tier.
const int32_t kShaderHardwareTierAny = 3;

struct VectorParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    uint8_t m_Dim = 0;
    static constexpr uint64_t kMinStoredSize = 4 + 4 + 4 + 1 + 1;  // the name is stored by index only
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const VectorParameter& o) const;
    DECLARE_SERIALIZE_NO_PPTR(VectorParameter)
};

struct MatrixParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    uint8_t m_RowCount = 0;
    static constexpr uint64_t kMinStoredSize = 4 + 4 + 4 + 1 + 1;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const MatrixParameter& o) const;
    DECLARE_SERIALIZE_NO_PPTR(MatrixParameter)
};

struct TextureParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0;
    int32_t m_Dim = 0;  // a TextureDimension
    static constexpr uint64_t kMinStoredSize = 4 + 4 + 4 + 1;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const TextureParameter& o) const;
    DECLARE_SERIALIZE_NO_PPTR(TextureParameter)
};

struct BufferBinding
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    static constexpr uint64_t kMinStoredSize = 4 + 4;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const BufferBinding& o) const;
    DECLARE_SERIALIZE_NO_PPTR(BufferBinding)
};

struct ConstantBuffer
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    dynamic_array<MatrixParameter> m_MatrixParams = dynamic_array<MatrixParameter>(kMemShader);
    dynamic_array<VectorParameter> m_VectorParams = dynamic_array<VectorParameter>(kMemShader);
    int32_t m_Size = 0;
    static constexpr uint64_t kMinStoredSize = 4 + 4 + 4 + 4;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const ConstantBuffer& o) const;
    DECLARE_SERIALIZE_NO_PPTR(ConstantBuffer)
};

struct UAVParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;
    static constexpr uint64_t kMinStoredSize = 4 + 4 + 4;
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize;

    bool operator==(const UAVParameter& o) const;
    DECLARE_SERIALIZE_NO_PPTR(UAVParameter)
};

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;

    static constexpr uint64_t kMinStoredSizeOfAnyVersion = 4 + 4;

    bool operator==(const SamplerParameter& o) const { return sampler == o.sampler && bindPoint == o.bindPoint; }
    DECLARE_SERIALIZE_BLITTABLE(SamplerParameter)
};

struct SerializedSubProgram
{
    int32_t m_ShaderHardwareTier = kShaderHardwareTierAny;
    int32_t m_GpuProgramType = 0;
    int32_t m_ShaderRequirements = 0;
    // Compiled code: only records parsed from a program blob carry it; never stored.
    dynamic_array<uint8_t> m_ProgramCode = dynamic_array<uint8_t>(kMemDynamicArray);
    uint32_t m_BlobIndex = kSerializedNoBlobIndex;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices = dynamic_array<uint16_t>(kMemShader);
    // Filled from m_KeywordIndices after a read; never stored.
    ShaderKeywordSet m_KeywordSet;
    dynamic_array<VectorParameter> m_VectorParams = dynamic_array<VectorParameter>(kMemShader);
    dynamic_array<MatrixParameter> m_MatrixParams = dynamic_array<MatrixParameter>(kMemShader);
    dynamic_array<TextureParameter> m_TextureParams = dynamic_array<TextureParameter>(kMemShader);
    dynamic_array<UAVParameter> m_UAVParams = dynamic_array<UAVParameter>(kMemShader);
    dynamic_array<BufferBinding> m_BufferParams = dynamic_array<BufferBinding>(kMemShader);
    dynamic_array<ConstantBuffer> m_ConstantBuffers = dynamic_array<ConstantBuffer>(kMemShader);
    dynamic_array<BufferBinding> m_ConstantBufferBindings = dynamic_array<BufferBinding>(kMemShader);
    dynamic_array<SamplerParameter> m_Samplers = dynamic_array<SamplerParameter>(kMemShader);
    // Blob index, channels, keyword indices, tier, program type, eight parameter arrays, requirements.
    static constexpr uint64_t kMinStoredSize = 4 + ParserBindChannels::kMinStoredSize + 4 + 1 + 1 + 8 * 4 + 4;
    // Older data stored neither the tier nor the requirements.
    static constexpr uint64_t kMinStoredSizeOfAnyVersion = kMinStoredSize - 1 - 4;

    SerializedSubProgram();
    bool operator==(const SerializedSubProgram& o) const;

    // Builders of a parsed program entry. Names are copied; every record gets name index -1.
    // Parameters go to the last constant buffer, or to the record's own lists while it has none.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    void AddConstantBuffer(const char* name, int32_t size);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dim);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddBufferParam(const char* name, int32_t index);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddSamplerParam(uint32_t sampler, int32_t bindPoint);
    // Empties the keyword indices and the set, then sets the bit of every name the registry
    // accepts (registering new ones).
    void SetKeywords(const char* const* names, size_t count);
    // Version 2 added the hardware tier and the requirements; older data keeps their defaults.
    DECLARE_SERIALIZE_NO_PPTR(SerializedSubProgram)
};
