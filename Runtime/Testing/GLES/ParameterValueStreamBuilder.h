#pragma once
// Builds a parameter value stream (the layout of ParameterValueBuffer.h) by parameter name, for
// applying a reflected program without a shader or property sheet. Empty texture, buffer and
// sampler lists.
//   ParameterValueStreamBuilder values(parameters);
//   values.Add(-1, "_Color", {1, 0, 0, 1}, 1);
//   program->ApplyGpuProgram(parameters, values.Bytes());
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ParameterValueStreamBuilder
{
public:
    explicit ParameterValueStreamBuilder(const GpuProgramParameters& parameters) : m_Parameters(parameters) {}

    // Records for the loose block (constantBuffer -1) or a constant buffer's block.
    ParameterValueStreamBuilder& Add(int32_t constantBuffer, const char* name, const std::vector<float>& values, uint16_t count)
    {
        const dynamic_array<ValueParameter>& list = constantBuffer < 0 ? m_Parameters.valueParameters : m_Parameters.constantBuffers[size_t(constantBuffer)].valueParameters;
        const int32_t nameId = FastPropertyName::FromName(name).index;
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].nameId == nameId)
                m_Blocks[constantBuffer + 1].push_back(Record{int16_t(i), count, values});
        }
        return *this;
    }
    const uint8_t* Bytes()
    {
        m_Bytes.clear();
        for (size_t block = 0; block <= m_Parameters.constantBuffers.size(); ++block)
        {
            for (const Record& record : m_Blocks[int32_t(block)])
            {
                Put(record.index);
                Put(record.count);
                for (float value : record.values)
                    Put(value);
            }
            Put(int16_t(-1));
            Put(uint16_t(0));
        }
        Put(uint32_t(0));  // textures
        Put(int32_t(-1));  // buffers
        Put(uint32_t(0));  // samplers
        return m_Bytes.data();
    }

private:
    struct Record
    {
        int16_t index;
        uint16_t count;
        std::vector<float> values;
    };
    template<class T> void Put(T value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
    }

    const GpuProgramParameters& m_Parameters;
    std::map<int32_t, std::vector<Record>> m_Blocks;
    std::vector<uint8_t> m_Bytes;
};
