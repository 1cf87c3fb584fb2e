#pragma once
// The tables that say which values, textures, buffers, random-write targets and samplers a GPU
// program reads and where they go. The shader layer builds them from a sub-program's stored
// tables (outside bytes: every size is checked before it reaches a value buffer); back ends that
// reflect their compiled code build their own. Built by one thread, read-only afterwards.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class ShaderPropertySheet;
struct ValuePatchSink;

// Bit 0 of ValueParameter::flags: the record is a matrix. Bit 1 of the flags given to
// AddValueParameter is kept in the instanced built-in matrix binding.
const uint8_t kValueParameterMatrix = 1;
const uint32_t kValueParameterBuiltinFlag = 2;

struct ValueParameter
{
    int32_t nameId;
    int32_t index;       // uniform location, or byte offset inside its constant buffer
    int32_t arraySize;   // 0 for a non-array
    int32_t type;        // the stored type code, carried through
    uint8_t rows;
    uint8_t columns;
    uint8_t flags;
};

// The stored shader records use the same three record names for other layouts: these live in
// their own namespace, so that code built for one never runs on the other's (the linker keeps
// one copy of each template made for a name) and both can be used in one source file.
namespace gpuprogramtables
{
struct TextureParameter
{
    int32_t nameId;
    int32_t index;        // texture unit
    int32_t samplerIndex; // -1 none
    int32_t dimension;    // 1 matches a texture of any dimension
};

struct UAVParameter
{
    int32_t nameId;
    int32_t index;
    int32_t originalIndex;
};

// Bit 31 of index: the buffer is bound through a texture unit. The two back-end values are
// recorded by a reflecting back end for its own use (-1 from stored tables).
const int32_t kBufferParameterThroughTextureUnit = int32_t(0x80000000u);
struct BufferParameter
{
    int32_t nameId;
    int32_t index;
    int32_t backEndValue1;
    int32_t backEndValue2;
};

struct SamplerParameter
{
    int32_t bindPoint;
    int32_t samplerState;
};

// A specialization constant of a Vulkan program: its expression text (escaped Base64) as the
// name, and its binding word (the constant id in bits 0-15, the stages using it in bits 26-30).
struct SpecConstantParameter
{
    int32_t nameId;
    uint32_t bindingWord;
};
}
using gpuprogramtables::BufferParameter;
using gpuprogramtables::kBufferParameterThroughTextureUnit;

enum ConstantBufferKind : int32_t
{
    kConstantBufferOrdinary = 0,
    kConstantBufferInstancing = 1,   // values come per instance ("TovanInstancing..." buffers)
    kConstantBufferDeviceFilled = 2, // the stereo and draw-call buffers the device writes itself
};

struct ConstantBufferInfo
{
    int32_t nameId = -1;
    dynamic_array<ValueParameter> valueParameters;
    int32_t size = 0;        // bytes, a multiple of 16
    int32_t bindPoint = -1;
    int32_t kind = kConstantBufferOrdinary;
    int32_t floatCount = 0;
    int32_t vectorCount = 0;
    int32_t matrixCount = 0;
    // See GpuProgramParameters::singleValueNames.
    dynamic_array<int32_t> singleValueNames;
};

// The instanced built-in matrices, in the order of their name table.
enum BuiltinInstancedMatrix : int32_t
{
    kBuiltinInstancedObjectToWorld = 0,
    kBuiltinInstancedWorldToObject = 1,
    kBuiltinInstancedMatrixCount = 6,
};
const int kBuiltinMatrixSpareCount = 4;

struct BuiltinMatrixBinding
{
    int32_t location = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    // size << 16 | name id of the constant buffer holding the matrix, 0 for none.
    int32_t constantBufferKey = 0;
    bool flag = false;
};

// An earlier binding of the same matrix, kept when a program binds it more than once.
struct BuiltinMatrixSpare
{
    int32_t location = -1;
    int32_t constantBufferKey = 0;
};

// The process-wide sorted set of the (non built-in) property names programs use, guarded by its
// own spin lock.
struct UsedPropertyNames
{
    std::atomic<int32_t> lock{0};
    dynamic_array<int32_t> names;

    void Insert(int32_t nameId);
    bool Contains(int32_t nameId);
};

// The largest value-record counts a stream header can carry: int16 index, uint16 element count.
const int32_t kMaxValueParametersPerBlock = 32767;
const int32_t kMaxValueParameterArraySize = 65535;
// The single-value name of a parameter that is not one: it has the built-in bits set, which no
// single value's name has.
const int32_t kNotSingleValueName = -1;

class GpuProgramParameters
{
public:
    GpuProgramParameters();
    GpuProgramParameters(const GpuProgramParameters&) = delete;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = delete;

    // A constant-buffer index of -1 adds to the global list. A set, when given, receives the name.
    void AddVectorParameter(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dimension, int32_t constantBuffer, UsedPropertyNames* used);
    void AddMatrixParameter(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount, int32_t columnCount, int32_t constantBuffer, UsedPropertyNames* used);
    void AddValueParameter(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows, int32_t columns, int32_t constantBuffer, uint32_t flags, UsedPropertyNames* used);
    void AddTextureParameter(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension, UsedPropertyNames* used);
    void AddBufferParameter(const char* name, int32_t index, UsedPropertyNames* used, int32_t backEndValue1, int32_t backEndValue2);
    void AddUAVParameter(const char* name, int32_t index, int32_t originalIndex, UsedPropertyNames* used);
    // Appends a constant buffer record and returns its index for the add operations.
    int32_t AddConstantBuffer(const char* name, int32_t size, int32_t bindPoint, int32_t kind);
    void AddSampler(int32_t bindPoint, int32_t samplerState);

    // Every table and count of source (after its FinalizeParameters): how a back end that does
    // not reflect takes the stored tables handed to it.
    void CopyTablesFrom(const GpuProgramParameters& source);

    // Sorts the value parameters by shape, counts them and sizes the value buffer. False (with an
    // error naming the parameter) when a value block cannot be written in the stream's record
    // headers or the buffer size leaves 32 bits; the caller then treats the program as unsupported.
    [[nodiscard]] bool FinalizeParameters();

    // One program's full value stream (see ParameterValueBuffer.h), appended to buffer. Patches
    // record stream positions plus baseOffset; missingTexture is set only with a patch sink.
    // False, with one error, when the buffer could not hold the stream: it is then incomplete.
    bool PrepareValues(const ShaderPropertySheet* localSheet, const ShaderPropertySheet* globalSheet, dynamic_array<uint8_t>& buffer,
                       uint64_t baseOffset, ValuePatchSink* patches, bool* missingTexture) const;
    // A stream of only the values the sheet holds.
    bool PrepareOverrideValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer) const;

    int32_t floatCount = 0;
    int32_t vectorCount = 0;
    int32_t matrixCount = 0;
    int32_t valuesSize = 0;
    dynamic_array<ValueParameter> valueParameters;
    // Made by FinalizeParameters, one per value parameter in the same order: the name id of a
    // single value (array size below 2) that a sheet can hold, kNotSingleValueName for an array
    // or a built-in name. Lets the gatherer match four parameters with four sheet entries at
    // once; a block whose list is missing or stale (sizes differ) is gathered record by record.
    dynamic_array<int32_t> singleValueNames;
    dynamic_array<gpuprogramtables::TextureParameter> textureParameters;
    dynamic_array<gpuprogramtables::UAVParameter> uavParameters;
    dynamic_array<BufferParameter> bufferParameters;
    dynamic_array<gpuprogramtables::SamplerParameter> samplers;
    dynamic_array<gpuprogramtables::SpecConstantParameter> specConstants;
    dynamic_array<ConstantBufferInfo> constantBuffers;
    dynamic_array<uint64_t> imageBindings;          // (name id, unit with flag bits), from reflection
    dynamic_array<int32_t> atomicCounterBindings;   // binding point per atomic-counter buffer
    BuiltinMatrixBinding builtinMatrices[kBuiltinInstancedMatrixCount];
    BuiltinMatrixSpare builtinMatrixSpares[kBuiltinInstancedMatrixCount][kBuiltinMatrixSpareCount];

private:
    void BindBuiltinMatrix(int32_t builtin, int32_t location, int32_t rows, int32_t columns, int32_t constantBuffer, bool flag);
    dynamic_array<ValueParameter>* ValueListFor(int32_t constantBuffer, const char* name);
};

// What a program creation passes in and gets back.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput();
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    // Tables a reflecting back end made (CreateOutputParameters); the shader layer takes them.
    GpuProgramParameters* createdParameters = nullptr;
    int32_t vertexInputMask = -1;
    UsedPropertyNames* usedPropertyNames = nullptr;
    const char* shaderName = nullptr;   // for messages only
    int32_t channelTexcoordBindings[8];
    // The sub-program's stored tables, for back ends that do not reflect.
    GpuProgramParameters serializedParameters;
    bool flag = false;
};

// Allocates empty tables, stores them in the output and returns them.
GpuProgramParameters* CreateOutputParameters(CreateGpuProgramOutput& output);

// Whether a uniform is an array: array size of 2 or more, or a name ending in "[0]".
bool IsArrayUniformName(const char* name, int32_t length, int32_t arraySize, bool* endsWithIndex = nullptr);

// The OpenGL program's shadow of its uniform values: the first float of each value parameter
// (global ones, then each constant buffer's), and the floats themselves.
struct UniformValueCache
{
    dynamic_array<int32_t> offsets;
    dynamic_array<float> values;
};
// New floats start as a quiet NaN so that the first comparison fails and the value is uploaded;
// floats already present keep their values.
void BuildUniformValueCache(UniformValueCache& cache, const GpuProgramParameters& parameters);

// Names the same records carry elsewhere.
using ProgramCreationRequest = CreateGpuProgramOutput;
inline GpuProgramParameters* CreateGpuProgramParameters(CreateGpuProgramOutput& output) { return CreateOutputParameters(output); }
inline void PrepareUniformValueCache(UniformValueCache& cache, const GpuProgramParameters& parameters) { BuildUniformValueCache(cache, parameters); }
