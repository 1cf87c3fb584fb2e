/*
 * Checks the tables that describe a shader program's parameters, from adding entries to finalizing
 * them and building the uniform cache. Added parameters go to built-in matrix slots, to the
 * ungrouped value list or to a constant buffer's own list. Finalizing then sorts and counts the
 * values, works out an upper size for the value stream and refuses shapes or counts the stream
 * cannot carry. The tests read the public tables directly, so they depend on slot numbers, order
 * and exact sizes. Names become ids through the registry that the fixture sets up.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"

namespace
{
class ParameterTables : public RecordingDeviceTest
{
protected:
    GpuProgramParameters parameters;
};

// Usable only once the fixture's set-up has run, because the ids come from the registry it makes
// sure exists.
int32_t IdOf(const char* name)
{
    return FastPropertyName::FromName(name).index;
}

TEST_F(ParameterTables, InstancedBuiltinMatricesBindAndOnlySomeBecomeValues)
{
    // This name fills slot 0 only. The view-projection matrix below fills slot 5 and also becomes
    // a value parameter, so it is found both ways.
    parameters.AddMatrixParameter("tovan_ObjectToWorld", 3, 0, 0, 4, 4, -1, nullptr);
    EXPECT_EQ(parameters.builtinMatrices[0].location, 3);
    EXPECT_EQ(parameters.valueParameters.size(), 0u);

    parameters.AddMatrixParameter("tovan_MatrixVP", 7, 0, 0, 4, 4, -1, nullptr);
    EXPECT_EQ(parameters.builtinMatrices[5].location, 7);
    EXPECT_EQ(parameters.builtinMatrices[5].rows, 4);
    ASSERT_EQ(parameters.valueParameters.size(), 1u);
    EXPECT_EQ(parameters.valueParameters[0].nameId, IdOf("tovan_MatrixVP"));
    EXPECT_EQ(parameters.valueParameters[0].flags, kValueParameterMatrix);

    parameters.AddMatrixParameter("_Object2World", 11, 0, 0, 4, 4, -1, nullptr);
    EXPECT_EQ(parameters.valueParameters.size(), 2u);
    // Slots that no added name refers to keep -1, the mark for unbound.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(parameters.builtinMatrices[i].location, -1) << i;
}

TEST_F(ParameterTables, RebindingKeepsFourEarlierBindings)
{
    const int32_t buffer = parameters.AddConstantBuffer("PerDraw", 128, 2, kConstantBufferOrdinary);
    parameters.AddValueParameter("tovan_WorldToObject", 16, 0, 0, 4, 4, buffer, kValueParameterMatrix | kValueParameterBuiltinFlag, nullptr);
    // The key packs the buffer's size into the high 16 bits and its name id into the low ones: for
    // 128 bytes it is 8388608 plus the id.
    const int32_t key = int32_t((128u << 16) | uint32_t(IdOf("PerDraw")));
    EXPECT_EQ(parameters.builtinMatrices[1].constantBufferKey, key);
    EXPECT_TRUE(parameters.builtinMatrices[1].flag);
    // A built-in matrix inside a constant buffer is kept in its slot only, not among the buffer's
    // values.
    EXPECT_EQ(parameters.constantBuffers[0].valueParameters.size(), 0u);
    // Location 16 is bound first, then 101 to 105. Each new binding moves the previous one to the
    // next free spare, so 16, 101, 102 and 103 fill the four. When 105 arrives there is no room
    // left for 104.
    for (int location = 1; location <= 5; ++location)
        parameters.AddMatrixParameter("tovan_WorldToObject", 100 + location, 0, 0, 4, 4, -1, nullptr);
    EXPECT_EQ(parameters.builtinMatrices[1].location, 105);
    EXPECT_FALSE(parameters.builtinMatrices[1].flag);
    // The first spare holds the constant-buffer binding; the sixth binding's predecessor is lost.
    EXPECT_EQ(parameters.builtinMatrixSpares[1][0].location, 16);
    EXPECT_EQ(parameters.builtinMatrixSpares[1][0].constantBufferKey, key);
    EXPECT_EQ(parameters.builtinMatrixSpares[1][3].location, 103);
}

TEST_F(ParameterTables, FinalizeSortsByShapeAndCounts)
{
    // Added in the reverse of the expected order, so an unsorted table would fail.
    parameters.AddMatrixParameter("_Two", 0, 0, 0, 2, 4, -1, nullptr);
    parameters.AddValueParameter("_RowMatrix", 1, 0, 0, 1, 4, -1, kValueParameterMatrix, nullptr);
    parameters.AddVectorParameter("_Vec", 2, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParameter("_Float", 3, 0, 0, 1, -1, nullptr);
    ASSERT_TRUE(parameters.FinalizeParameters());
    const char* order[] = {"_Float", "_Vec", "_RowMatrix", "_Two"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parameters.valueParameters[size_t(i)].nameId, IdOf(order[i])) << i;
    EXPECT_EQ(parameters.floatCount, 1);
    EXPECT_EQ(parameters.vectorCount, 1);
    // The 1x4 entry has the shape of a vector, but its matrix flag puts it with the matrices,
    // after the plain vector and before the two-row one.
    EXPECT_EQ(parameters.matrixCount, 2);
}

TEST_F(ParameterTables, OnlyMatricesCountNoFloatsOrVectors)
{
    parameters.AddMatrixParameter("_A", 0, 0, 0, 4, 4, -1, nullptr);
    // The 3 is an array size. The array still adds only one to the matrix count, which counts
    // parameters and not elements.
    parameters.AddMatrixParameter("_B", 1, 3, 0, 4, 4, -1, nullptr);
    ASSERT_TRUE(parameters.FinalizeParameters());
    EXPECT_EQ(parameters.floatCount, 0);
    EXPECT_EQ(parameters.vectorCount, 0);
    EXPECT_EQ(parameters.matrixCount, 2);
}

TEST_F(ParameterTables, ValuesSizeBoundsAFullStream)
{
    ASSERT_TRUE(parameters.FinalizeParameters());
    // With no parameters there are still 16 bytes: the 4-byte terminator of the ungrouped block
    // and 12 of fixed cost. Both terms return in the sum below.
    EXPECT_EQ(parameters.valuesSize, 16);

    GpuProgramParameters mixed;
    mixed.AddVectorParameter("_F", 0, 8, 0, 1, -1, nullptr);          // 8 * 4 + 4
    // Three components are charged as a full vector of 16 bytes.
    mixed.AddVectorParameter("_V", 1, 0, 0, 3, -1, nullptr);          // 16 + 4
    mixed.AddMatrixParameter("_M", 2, 0, 0, 4, 4, -1, nullptr);       // 64 + 4
    const int32_t instancing = mixed.AddConstantBuffer("TovanInstancing_Props", 64, 0, kConstantBufferInstancing);
    mixed.AddVectorParameter("_I", 0, 4, 0, 4, instancing, nullptr);  // only its terminator
    const int32_t ordinary = mixed.AddConstantBuffer("Ordinary", 16, 1, kConstantBufferOrdinary);
    mixed.AddVectorParameter("_O", 0, 0, 0, 4, ordinary, nullptr);    // 4 + 16 + 4
    mixed.AddTextureParameter("_T1", 0, -1, 2, nullptr);
    mixed.AddTextureParameter("_T2", 1, 0, 2, nullptr);
    mixed.AddBufferParameter("_B", 0, nullptr, -1, -1);
    mixed.AddSampler(0, 7);
    ASSERT_TRUE(mixed.FinalizeParameters());
    // The bracket is the ungrouped block with its terminator, 128 bytes. The instancing buffer
    // adds 4 and the ordinary one 24. Textures, buffer, sampler and the fixed cost make up the
    // other 64, for a total of 220.
    EXPECT_EQ(mixed.valuesSize, (36 + 20 + 68 + 4) + 4 + 24 + 24 + 20 + 8 + 12);
}

TEST_F(ParameterTables, BlocksTheRecordHeadersCannotCarryAreRefused)
{
    {
        LogCapture log;
        GpuProgramParameters huge;
        // The largest array size must still pass; one more is refused. Finalizing can be repeated
        // after further additions, which lets one table test both sides of the limit.
        huge.AddVectorParameter("_Largest", 0, kMaxValueParameterArraySize, 0, 1, -1, nullptr);
        EXPECT_TRUE(huge.FinalizeParameters());
        huge.AddVectorParameter("_TooLong", 1, kMaxValueParameterArraySize + 1, 0, 1, -1, nullptr);
        EXPECT_FALSE(huge.FinalizeParameters());
        EXPECT_TRUE(log.Contains("_TooLong")) << log.All();
    }
    {
        LogCapture log;
        GpuProgramParameters many;
        const int32_t buffer = many.AddConstantBuffer("Crowded", 16, 0, kConstantBufferOrdinary);
        // Entries with the same name are not merged, so one name is enough to fill the block to
        // its limit.
        for (int32_t i = 0; i < kMaxValueParametersPerBlock; ++i)
            many.AddVectorParameter("_Same", i, 0, 0, 4, buffer, nullptr);
        EXPECT_TRUE(many.FinalizeParameters());
        many.AddVectorParameter("_Same", 0, 0, 0, 4, buffer, nullptr);
        EXPECT_FALSE(many.FinalizeParameters());
        EXPECT_TRUE(log.Contains("Crowded")) << log.All();
        EXPECT_TRUE(log.Contains("_Same")) << log.All();
    }
}

// Shapes whose count range and own flags would give different element sizes in the stream.
TEST_F(ParameterTables, ShapesReadersWouldMisreadAreRefused)
{
    const struct
    {
        const char* what;
        int32_t rows;
        int32_t columns;
        uint32_t flags;
    } cases[] = {
        {"one-column matrix", 1, 1, kValueParameterMatrix},
        {"two-row record without the matrix flag after a matrix", 2, 4, 0},
        {"zero columns", 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        GpuProgramParameters odd;
        // The plain float and the flagged row matrix are valid by themselves. They put both a
        // float and a matrix in the table, so the odd shape has to be placed among them.
        odd.AddVectorParameter("_Plain", 0, 0, 0, 1, -1, nullptr);
        odd.AddValueParameter("_RowMatrix", 1, 0, 0, 1, 4, -1, kValueParameterMatrix, nullptr);
        odd.AddValueParameter("_Odd", 2, 0, 0, c.rows, c.columns, -1, c.flags, nullptr);
        EXPECT_FALSE(odd.FinalizeParameters()) << c.what;
        EXPECT_TRUE(log.Contains("a value buffer cannot hold")) << c.what << ": " << log.All();
    }
}

TEST_F(ParameterTables, UnknownConstantBufferIsAnError)
{
    LogCapture log;
    // Index 3 refers to no buffer, as none was added. The parameter is dropped and logged by name;
    // it does not fall back to the ungrouped list.
    parameters.AddVectorParameter("_Lost", 0, 0, 0, 4, 3, nullptr);
    EXPECT_EQ(parameters.valueParameters.size(), 0u);
    EXPECT_TRUE(log.Contains("_Lost"));
}

TEST(ParameterNames, ArrayUniformNames)
{
    const struct
    {
        const char* name;
        int32_t arraySize;
        bool array;
        bool endsWithIndex;
    } cases[] = {
        {"_Colors[0]", 1, true, true}, {"_Colors", 1, false, false}, {"[0]", 1, false, false},
        {"_Colors", 2, true, false}, {"_Colors[1]", 1, false, false}, {"a[0]", 0, true, true},
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected answer, so a function that forgot to write it
        // would be caught.
        bool endsWithIndex = !c.endsWithIndex;
        EXPECT_EQ(IsArrayUniformName(c.name, int32_t(strlen(c.name)), c.arraySize, &endsWithIndex), c.array) << c.name;
        EXPECT_EQ(endsWithIndex, c.endsWithIndex) << c.name;
        // The output pointer may be left out without changing the result.
        EXPECT_EQ(IsArrayUniformName(c.name, int32_t(strlen(c.name)), c.arraySize), c.array) << c.name;
    }
}

// Lets the tests look for 0x7FC00000, a NaN, which == would call unequal even to itself.
uint32_t BitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(ParameterTables, UniformCacheKeepsEarlierFloatsWhenItGrows)
{
    parameters.AddVectorParameter("_F", 0, 0, 0, 1, -1, nullptr);
    parameters.AddVectorParameter("_V", 1, 2, 0, 4, -1, nullptr);
    UniformValueCache cache;
    BuildUniformValueCache(cache, parameters);
    ASSERT_EQ(cache.offsets.size(), 2u);
    EXPECT_EQ(cache.offsets[1], 1);
    // The float takes index 0 and the array of two vectors takes 1 to 8, nine values in all. Each
    // starts as NaN.
    ASSERT_EQ(cache.values.size(), 9u);
    for (float value : cache.values)
        EXPECT_EQ(BitsOf(value), 0x7FC00000u);
    // Recognisable values, so the second build shows whether it moved or reset them.
    for (size_t i = 0; i < cache.values.size(); ++i)
        cache.values[i] = float(i);

    const int32_t buffer = parameters.AddConstantBuffer("Extra", 64, 0, kConstantBufferOrdinary);
    parameters.AddMatrixParameter("_M", 0, 0, 0, 4, 4, buffer, nullptr);
    BuildUniformValueCache(cache, parameters);
    ASSERT_EQ(cache.offsets.size(), 3u);
    EXPECT_EQ(cache.offsets[2], 9);
    // The 4x4 matrix adds 16 floats after the first nine: its offset is 9 and the total 25. Only
    // the new part is NaN.
    ASSERT_EQ(cache.values.size(), 25u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(cache.values[i], float(i));
    for (size_t i = 9; i < 25; ++i)
        EXPECT_EQ(BitsOf(cache.values[i]), 0x7FC00000u);
}

TEST_F(ParameterTables, UsedNamesAreSortedUniqueAndSkipBuiltins)
{
    UsedPropertyNames used;
    parameters.AddTextureParameter("_Zeta", 0, -1, 2, &used);
    parameters.AddVectorParameter("_Alpha", 0, 0, 0, 4, -1, &used);
    parameters.AddBufferParameter("_Alpha", 0, &used, -1, -1);
    parameters.AddUAVParameter("_Mid", 0, 0, &used);
    parameters.AddMatrixParameter("tovan_MatrixVP", 0, 0, 0, 4, 4, -1, &used);
    const int32_t builtin = IdOf("tovan_MatrixVP");
    // Four distinct names are added, one of them twice. The view-projection matrix is left out if
    // the registry treats it as built in, which makes three.
    ASSERT_EQ(used.names.size(), FastPropertyName(builtin).IsBuiltin() ? 3u : 4u);
    // Strictly rising ids show both the order and the absence of duplicates. The order is by id,
    // not by spelling.
    for (size_t i = 1; i < used.names.size(); ++i)
        EXPECT_LT(used.names[i - 1], used.names[i]);
    EXPECT_TRUE(used.Contains(IdOf("_Mid")));
}

TEST(UsedPropertyNamesLock, TwoThreadsInsertEveryName)
{
    UsedPropertyNames used;
    auto insertRange = [&used](int32_t first) {
        // One thread inserts the even ids and the other the odd ones, so their insertions keep
        // landing between each other's entries in the sorted list.
        for (int32_t id = first; id < 2000; id += 2)
            used.Insert(id);
    };
    std::thread other(insertRange, 1);
    insertRange(0);
    // The list is read directly below, so both threads must have finished by then.
    other.join();
    ASSERT_EQ(used.names.size(), 2000u);
    for (int32_t i = 0; i < 2000; ++i)
        EXPECT_EQ(used.names[size_t(i)], i);
}
}
