/*
 * Collects the parameter tables of one shader program and prepares them for the value stream and
 * the uniform cache. Constant buffers are added first, then the parameters that name them by
 * index, and FinalizeParameters comes last: it checks and sorts each block, counts its shapes and
 * computes the stream's size in bytes. BuildUniformValueCache then lays out one float offset per
 * record in that sorted order. Names that are not built in are gathered on the way into a
 * UsedPropertyNames set, which a spin lock guards.
 */
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include <algorithm>
#include <iterator>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
int32_t NameIdOf(const char* name)
{
    return FastPropertyName::FromName(name).index;
}

// A null set is accepted and means that the caller does not gather names.
void RememberName(UsedPropertyNames* used, int32_t nameId)
{
    // The uninitialised id -1 is kept too: it has the built-in bits set but names nothing built in.
    if (used != nullptr && (nameId == -1 || (nameId & FastPropertyName::kBuiltinMask) == 0))
        used->Insert(nameId);
}

void LockUsedNames(std::atomic<int32_t>& lock)
{
    int32_t expected = 0;
    while (!lock.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
    {
        // A failed exchange stores the value it saw in expected. Without the reset the next
        // attempt would compare against 1 and succeed while another thread holds the lock.
        expected = 0;
        __builtin_ia32_pause();
    }
}

// Orders by rows, then columns, then the matrix flag, which puts 1 x 1 floats before 1 x 4 vectors
// and those before 4 x 4 matrices. SortAndCount relies on this to find each shape as one run.
bool ShapeLess(const ValueParameter& a, const ValueParameter& b)
{
    if (a.rows != b.rows)
        return a.rows < b.rows;
    if (a.columns != b.columns)
        return a.columns < b.columns;
    return (a.flags & kValueParameterMatrix) < (b.flags & kValueParameterMatrix);
}

// Lengths of three runs that follow each other in a sorted block: floats, then vectors, then
// matrices.
struct ShapeCounts
{
    int32_t floats = 0;
    int32_t vectors = 0;
    int32_t matrices = 0;
};

ShapeCounts SortAndCount(dynamic_array<ValueParameter>& parameters)
{
    // Stable, so that records of one shape keep the order the tables were built in: sheets built in
    // that order then answer each lookup at the first compare.
    std::stable_sort(parameters.begin(), parameters.end(), ShapeLess);
    const int32_t total = int32_t(parameters.size());
    // Each scan stops at the first record of another shape. A block added as vector, float, 4 x 4
    // matrix, float is sorted to float, float, vector, matrix, giving floatEnd 2, vectorEnd 3 and
    // counts of 2, 1 and 1.
    int32_t floatEnd = 0;
    while (floatEnd < total && parameters[size_t(floatEnd)].columns == 1)
        ++floatEnd;
    int32_t vectorEnd = floatEnd;
    while (vectorEnd < total && (parameters[size_t(vectorEnd)].flags & kValueParameterMatrix) == 0)
        ++vectorEnd;
    return ShapeCounts{floatEnd, vectorEnd - floatEnd, total - vectorEnd};
}

// Writers size a record's elements by the count range it falls in, readers by its own flags and
// columns (matrix flag 64 bytes, one column 4, else 16). Stored tables can hold shapes on which
// the two disagree (a one-column matrix, a two-row record without the matrix flag); a stream of
// such a table would make every reader lose step.
bool ShapesAgreeWithCounts(const dynamic_array<ValueParameter>& parameters, const ShapeCounts& counts)
{
    for (int32_t i = 0; i < int32_t(parameters.size()); ++i)
    {
        const ValueParameter& parameter = parameters[size_t(i)];
        const bool matrix = (parameter.flags & kValueParameterMatrix) != 0;
        // Shapes are 0 for a float, 1 for a vector and 2 for a matrix. A lone 4 x 1 matrix falls
        // in the float run because it has one column, so the writer's shape is 0 while its flag
        // makes the reader's 2, and the block is refused.
        const int32_t readerShape = matrix ? 2 : parameter.columns == 1 ? 0 : 1;
        const int32_t writerShape = i < counts.floats ? 0 : i < counts.floats + counts.vectors ? 1 : 2;
        if (readerShape != writerShape)
        {
            ErrorStringFormat("Shader program parameter %s has a shape (%d rows, %d columns%s) that a value buffer cannot hold.",
                              FastPropertyName(parameter.nameId).GetName(), parameter.rows, parameter.columns, matrix ? ", matrix" : "");
            return false;
        }
    }
    return true;
}

int64_t ElementCount(const ValueParameter& parameter)
{
    // An array size of 0 marks a plain value, which still takes one element. The 64-bit result
    // keeps the size sums of the callers from overflowing.
    return std::max<int64_t>(parameter.arraySize, 1);
}

// Bytes of one value block in the stream: a header and the elements per record, a terminator.
int64_t ValueBlockSize(const dynamic_array<ValueParameter>& parameters, const ShapeCounts& counts)
{
    // The initial 4 is the terminator. A float, a vector array of 3 and a matrix add 4 + 4, 48 + 4
    // and 64 + 4 bytes, which makes 132 in all.
    int64_t size = 4;
    for (int32_t i = 0; i < int32_t(parameters.size()); ++i)
    {
        const int64_t elementSize = i < counts.floats ? 4 : i < counts.floats + counts.vectors ? 16 : 64;
        size += ElementCount(parameters[size_t(i)]) * elementSize + 4;
    }
    return size;
}

// A name the gatherer may match with a sheet entry's and copy the entry's first element for: a
// single value (one element needed) whose name is not a built-in one, which only the device holds.
void FillSingleValueNames(const dynamic_array<ValueParameter>& parameters, dynamic_array<int32_t>& names)
{
    static_assert((kNotSingleValueName & FastPropertyName::kBuiltinMask) != 0, "the gatherer tells the mark by its built-in bits");
    names.resize_uninitialized(parameters.size());
    // The loop below writes by index, so nothing is filled unless the list has one slot per
    // parameter. The slots run parallel to the records, which is why FinalizeParameters fills them
    // after the sort.
    if (names.size() != parameters.size())
        return;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const ValueParameter& parameter = parameters[i];
        const bool single = parameter.arraySize <= 1 && (parameter.nameId & FastPropertyName::kBuiltinMask) == 0;
        names[i] = single ? parameter.nameId : kNotSingleValueName;
    }
}

// A record header holds the index in 16 signed bits and the element count in 16 unsigned bits;
// a block that does not fit would make every reader of the stream lose step.
bool FitsRecordHeaders(const dynamic_array<ValueParameter>& parameters, const char* blockName)
{
    if (parameters.size() > size_t(kMaxValueParametersPerBlock))
    {
        // FinalizeParameters runs this check before it sorts, so the reported name is the first
        // one past the limit in the order the block had on entry.
        const int32_t first = parameters[size_t(kMaxValueParametersPerBlock)].nameId;
        ErrorStringFormat("Shader program has too many value parameters in %s (%zu, at most %d); parameter %s cannot be set.",
                          blockName, parameters.size(), kMaxValueParametersPerBlock, FastPropertyName(first).GetName());
        return false;
    }
    for (const ValueParameter& parameter : parameters)
    {
        if (parameter.arraySize > kMaxValueParameterArraySize)
        {
            ErrorStringFormat("Shader program parameter %s has %d array elements, at most %d are supported.",
                              FastPropertyName(parameter.nameId).GetName(), parameter.arraySize, kMaxValueParameterArraySize);
            return false;
        }
    }
    return true;
}
}

void UsedPropertyNames::Insert(int32_t nameId)
{
    LockUsedNames(lock);
    // The list stays sorted and free of duplicates, which the binary search in Contains depends
    // on. With 3 and 9 stored, 5 goes in before 9, while a second 9 changes nothing.
    int32_t* position = std::lower_bound(names.begin(), names.end(), nameId);
    if (position == names.end() || *position != nameId)
        names.insert(position, nameId);
    lock.store(0, std::memory_order_release);
}

bool UsedPropertyNames::Contains(int32_t nameId)
{
    // Reading needs the lock as well, since an Insert on another thread may be shifting the
    // elements.
    LockUsedNames(lock);
    const bool found = std::binary_search(names.begin(), names.end(), nameId);
    lock.store(0, std::memory_order_release);
    return found;
}

GpuProgramParameters::GpuProgramParameters() = default;

// Returns the global block for -1, the named buffer's block for a valid index, and null after
// logging an error otherwise. Use the pointer at once: AddConstantBuffer appends to the array that
// it may point into.
dynamic_array<ValueParameter>* GpuProgramParameters::ValueListFor(int32_t constantBuffer, const char* name)
{
    if (constantBuffer == -1)
        return &valueParameters;
    if (constantBuffer < 0 || size_t(constantBuffer) >= constantBuffers.size())
    {
        ErrorStringFormat("Shader program parameter %s names constant buffer %d, which does not exist.", name, constantBuffer);
        return nullptr;
    }
    return &constantBuffers[size_t(constantBuffer)].valueParameters;
}

void GpuProgramParameters::AddVectorParameter(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dimension, int32_t constantBuffer, UsedPropertyNames* used)
{
    dynamic_array<ValueParameter>* list = ValueListFor(constantBuffer, name);
    if (list == nullptr)
        return;
    const int32_t nameId = NameIdOf(name);
    // A vector is a record of one row without the matrix flag, with its dimension as the columns;
    // dimension 1 therefore counts as a float after the sort.
    list->push_back(ValueParameter{nameId, index, arraySize, type, 1, uint8_t(dimension), 0});
    RememberName(used, nameId);
}

void GpuProgramParameters::AddMatrixParameter(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount, int32_t columnCount, int32_t constantBuffer, UsedPropertyNames* used)
{
    AddValueParameter(name, index, arraySize, type, rowCount, columnCount, constantBuffer, kValueParameterMatrix, used);
}

void GpuProgramParameters::AddValueParameter(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows, int32_t columns, int32_t constantBuffer, uint32_t flags, UsedPropertyNames* used)
{
    dynamic_array<ValueParameter>* list = ValueListFor(constantBuffer, name);
    if (list == nullptr)
        return;
    const int32_t nameId = NameIdOf(name);
    // The name is remembered before the built-in test, so it is kept even when the early return
    // below adds no record.
    RememberName(used, nameId);
    int builtin = -1;
    if (FindBuiltinInstancedMatrix(name, &builtin) && builtin >= 0 && builtin < kBuiltinInstancedMatrixCount)
    {
        // ValueListFor has already checked the constant buffer index, which BindBuiltinMatrix uses
        // without a test of its own. Built-in matrices other than the two below get both a binding
        // and an ordinary record.
        BindBuiltinMatrix(builtin, index, rows, columns, constantBuffer, (flags & kValueParameterBuiltinFlag) != 0);
        // The device writes object-to-world and world-to-object per draw through the binding.
        if (builtin == kBuiltinInstancedObjectToWorld || builtin == kBuiltinInstancedWorldToObject)
            return;
    }
    list->push_back(ValueParameter{nameId, index, arraySize, type, uint8_t(rows), uint8_t(columns), uint8_t(flags & 0xFF)});
}

void GpuProgramParameters::BindBuiltinMatrix(int32_t builtin, int32_t location, int32_t rows, int32_t columns, int32_t constantBuffer, bool flag)
{
    BuiltinMatrixBinding& binding = builtinMatrices[builtin];
    // A location of -1 marks an unused slot. The newest binding takes the main slot and the one it
    // replaces moves to the first free spare: locations 10, 20 and 30 in turn leave 30 in the main
    // slot and 10 and 20 in the spares.
    if (binding.location != -1)
    {
        // A sixth binding of the same matrix has no spare left; the oldest kept pair stays.
        for (BuiltinMatrixSpare& spare : builtinMatrixSpares[builtin])
        {
            if (spare.location == -1)
            {
                spare.location = binding.location;
                spare.constantBufferKey = binding.constantBufferKey;
                break;
            }
        }
    }
    binding.location = location;
    binding.rows = int16_t(rows);
    binding.columns = int16_t(columns);
    if (constantBuffer != -1)
    {
        const ConstantBufferInfo& buffer = constantBuffers[size_t(constantBuffer)];
        // The key joins the buffer's size in the upper 16 bits with its name id below: size 256
        // and id 5 give 0x01000005.
        binding.constantBufferKey = int32_t((uint32_t(buffer.size) << 16) | uint32_t(buffer.nameId));
    }
    binding.flag = flag;
}

void GpuProgramParameters::AddTextureParameter(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension, UsedPropertyNames* used)
{
    const int32_t nameId = NameIdOf(name);
    textureParameters.push_back(gpuprogramtables::TextureParameter{nameId, index, samplerIndex, dimension});
    RememberName(used, nameId);
}

void GpuProgramParameters::AddBufferParameter(const char* name, int32_t index, UsedPropertyNames* used, int32_t backEndValue1, int32_t backEndValue2)
{
    const int32_t nameId = NameIdOf(name);
    bufferParameters.push_back(BufferParameter{nameId, index, backEndValue1, backEndValue2});
    RememberName(used, nameId);
}

void GpuProgramParameters::AddUAVParameter(const char* name, int32_t index, int32_t originalIndex, UsedPropertyNames* used)
{
    const int32_t nameId = NameIdOf(name);
    uavParameters.push_back(gpuprogramtables::UAVParameter{nameId, index, originalIndex});
    RememberName(used, nameId);
}

// The returned index is what the parameter functions take as constantBuffer, so a buffer must be
// added before its parameters. Its counts and single-value names are set later by
// FinalizeParameters.
int32_t GpuProgramParameters::AddConstantBuffer(const char* name, int32_t size, int32_t bindPoint, int32_t kind)
{
    ConstantBufferInfo& buffer = constantBuffers.emplace_back();
    buffer.nameId = NameIdOf(name);
    buffer.size = size;
    buffer.bindPoint = bindPoint;
    buffer.kind = kind;
    return int32_t(constantBuffers.size() - 1);
}

void GpuProgramParameters::AddSampler(int32_t bindPoint, int32_t samplerState)
{
    samplers.push_back(gpuprogramtables::SamplerParameter{bindPoint, samplerState});
}

// The counts and valuesSize travel with the tables, so a copy of finalised tables needs no second
// finalising, while a copy of unfinished ones still does. A new table or derived field must be
// added here too, or copies will lack it.
void GpuProgramParameters::CopyTablesFrom(const GpuProgramParameters& source)
{
    floatCount = source.floatCount;
    vectorCount = source.vectorCount;
    matrixCount = source.matrixCount;
    valuesSize = source.valuesSize;
    valueParameters = source.valueParameters;
    singleValueNames = source.singleValueNames;
    textureParameters = source.textureParameters;
    uavParameters = source.uavParameters;
    bufferParameters = source.bufferParameters;
    samplers = source.samplers;
    specConstants = source.specConstants;
    constantBuffers = source.constantBuffers;
    imageBindings = source.imageBindings;
    atomicCounterBindings = source.atomicCounterBindings;
    std::copy(std::begin(source.builtinMatrices), std::end(source.builtinMatrices), std::begin(builtinMatrices));
    for (size_t matrix = 0; matrix < std::size(source.builtinMatrixSpares); ++matrix)
        std::copy(std::begin(source.builtinMatrixSpares[matrix]), std::end(source.builtinMatrixSpares[matrix]), std::begin(builtinMatrixSpares[matrix]));
}

// Call this after the last parameter is added, since a later record would land outside the sorted
// runs and be missing from the counts. On false, valuesSize keeps its earlier value, though some
// blocks may already be sorted and counted.
bool GpuProgramParameters::FinalizeParameters()
{
    if (!FitsRecordHeaders(valueParameters, "the global block"))
        return false;
    const ShapeCounts global = SortAndCount(valueParameters);
    if (!ShapesAgreeWithCounts(valueParameters, global))
        return false;
    floatCount = global.floats;
    vectorCount = global.vectors;
    matrixCount = global.matrices;
    FillSingleValueNames(valueParameters, singleValueNames);
    int64_t size = ValueBlockSize(valueParameters, global);
    for (ConstantBufferInfo& buffer : constantBuffers)
    {
        if (!FitsRecordHeaders(buffer.valueParameters, FastPropertyName(buffer.nameId).GetName()))
            return false;
        const ShapeCounts counts = SortAndCount(buffer.valueParameters);
        if (!ShapesAgreeWithCounts(buffer.valueParameters, counts))
            return false;
        buffer.floatCount = counts.floats;
        buffer.vectorCount = counts.vectors;
        buffer.matrixCount = counts.matrices;
        FillSingleValueNames(buffer.valueParameters, buffer.singleValueNames);
        // A buffer of another kind takes 4 bytes in the stream whatever its parameters, but its
        // block is still checked, sorted and counted.
        size += buffer.kind != kConstantBufferOrdinary ? 4 : ValueBlockSize(buffer.valueParameters, counts);
    }
    // Two textures, one buffer and no samplers add 24 + 20 + 0 and the fixed 12, which is 56
    // bytes. UAV parameters add nothing.
    size += 12 * int64_t(textureParameters.size()) + 20 * int64_t(bufferParameters.size()) + 8 * int64_t(samplers.size()) + 12;
    // The sum is kept in 64 bits up to this test, so the narrowing below cannot lose any part of
    // it.
    if (size > INT32_MAX)
    {
        ErrorStringFormat("Shader program parameter values need %lld bytes, more than a value buffer can hold.", (long long)size);
        return false;
    }
    valuesSize = int32_t(size);
    return true;
}

CreateGpuProgramOutput::CreateGpuProgramOutput()
{
    for (int32_t& binding : channelTexcoordBindings)
        binding = -1;
}

CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    // Parameters still attached to the output are deleted with it, so code that wants to keep the
    // object must clear this pointer first.
    if (createdParameters != nullptr)
        TOVAN_DELETE(createdParameters, kMemGfxDevice);
}

// The output owns the new object; the returned pointer is for filling in the tables and must not
// be deleted by the caller.
GpuProgramParameters* CreateOutputParameters(CreateGpuProgramOutput& output)
{
    output.createdParameters = TOVAN_NEW(GpuProgramParameters, kMemGfxDevice)();
    return output.createdParameters;
}

bool IsArrayUniformName(const char* name, int32_t length, int32_t arraySize, bool* endsWithIndex)
{
    // At least one character must precede the suffix, so "a[0]" counts as indexed and a bare "[0]"
    // does not. The length test also keeps the compare from starting before the name.
    const bool indexed = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndex != nullptr)
        *endsWithIndex = indexed;
    // A size of 2 or more makes the name an array even without the suffix; endsWithIndex reports
    // the suffix alone, so a caller can tell the two cases apart.
    return arraySize >= 2 || indexed;
}

namespace
{
int64_t AppendOffsets(UniformValueCache& cache, const dynamic_array<ValueParameter>& parameters, int64_t next)
{
    for (const ValueParameter& parameter : parameters)
    {
        // Offsets count floats, not bytes. A float, a four-column vector array of 3 and a 4 x 4
        // matrix get offsets 0, 1 and 13, and the next free one is 29. An offset too large for 32
        // bits is clamped, and the caller then clears the list because the total is too large as
        // well.
        cache.offsets.push_back(int32_t(next < INT32_MAX ? next : INT32_MAX));
        next += ElementCount(parameter) * parameter.columns * parameter.rows;
    }
    return next;
}
}

// Offsets follow the global block and then each constant buffer in table order. The tables must be
// finalised first, because a later sort would leave the offsets pointing at other records' values.
void BuildUniformValueCache(UniformValueCache& cache, const GpuProgramParameters& parameters)
{
    cache.offsets.clear();
    int64_t total = AppendOffsets(cache, parameters.valueParameters, 0);
    for (const ConstantBufferInfo& buffer : parameters.constantBuffers)
        total = AppendOffsets(cache, buffer.valueParameters, total);
    // Finalised tables stay far below this; unchecked ones must not overflow the offsets.
    if (total > INT32_MAX)
    {
        ErrorStringFormat("Shader program uniform values need %lld floats, more than a uniform cache can hold.", (long long)total);
        cache.offsets.clear();
        return;
    }
    const size_t previous = cache.values.size();
    // The value array grows but does not shrink, and values already in it are kept. With 20 floats
    // present and 29 needed, slots 20 to 28 are added.
    if (size_t(total) <= previous)
        return;
    cache.values.resize_uninitialized(size_t(total));
    const uint32_t quietNaN = 0x7FC00000u;
    // A NaN is unequal to every float, itself included, so a float comparison cannot take an unset
    // slot for a value already stored. The bits are copied because the constant is an integer
    // pattern, which an assignment would convert to a number.
    for (size_t i = previous; i < size_t(total); ++i)
        std::memcpy(&cache.values[i], &quietNaN, sizeof(float));
}
