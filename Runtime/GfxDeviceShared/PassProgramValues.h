#pragma once
// The parameter values of a pass's GPU programs, one program per stage, gathered into one byte
// buffer. The buffer may move while it grows, so value addresses are computed only once every
// stage has written.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class GpuProgram;
class GpuProgramParameters;

enum ShaderStage : int32_t
{
    kShaderStageVertex = 0,
    kShaderStageFragment,
    kShaderStageHull,
    kShaderStageDomain,
    kShaderStageGeometry,
    kShaderStageCompute,
    kShaderStageCount,
};

// One stage of a pass; a stage without a program has no entry.
struct PassStageEntry
{
    GpuProgram* program;
    GpuProgramParameters* parameters;
};

// The programs of one pass as the device receives them: per stage, the entry or null.
struct GpuProgramShaderPass
{
    const PassStageEntry* stages[kShaderStageCount] = {};
};

struct PassProgramValues
{
    GpuProgram* programs[kShaderStageCount];
    GpuProgramParameters* parameters[kShaderStageCount];
    const uint8_t* values[kShaderStageCount];
};

// Appends the parameter set's current values to the buffer (the device layer sets it); false,
// with the reason logged, when they could not all be written.
typedef bool (*WriteProgramValuesFunction)(GpuProgramParameters& parameters, const void* propertySource, void* context, dynamic_array<uint8_t>& buffer);
void SetWriteProgramValuesHook(WriteProgramValuesFunction write);

// Clears the outputs, then lets each stage with an entry write its values, stage 0 first. False
// when a stage's values could not be written: the pass must not be drawn with them.
bool CollectPassProgramValues(dynamic_array<uint8_t>& buffer, PassProgramValues& out, const PassStageEntry* const stages[kShaderStageCount],
                              const void* propertySource, void* context);
