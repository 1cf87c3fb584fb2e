// Gathering one program's parameter values into its value stream, against a loop that copies the
// same values from flat arrays into a byte buffer with the same record headers (the floor). The
// program has 16 vectors, 4 matrices, 4 textures and a 256-byte constant buffer of 16 vectors,
// all read from one 40-property sheet. Goal: within 3x of the floor, and no allocation once the
// buffer has its capacity (the "reallocations" counter stays 0).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures how long it takes to turn a program's parameter list and a property sheet into a byte
// stream. ProgramSetup declares each parameter and stores a value under the same name, so that
// every lookup has something to find. One benchmark gathers the stream repeatedly into a reused
// buffer; the other writes records of the same shape by hand from flat arrays. The main function
// then compares the two times.
const int kVectors = 16;
const int kMatrices = 4;
const int kTextures = 4;
const int kBufferVectors = 16;

struct ProgramSetup
{
    ProgramSetup() : sheet(kMemShader)
    {
        char name[32];
        // The returned index ties the later _Buffered vectors to this buffer; parameters outside
        // it pass -1 instead.
        const int32_t constantBuffer = parameters.AddConstantBuffer("PerMaterial", 256, 0, kConstantBufferOrdinary);
        for (int i = 0; i < kVectors; ++i)
        {
            snprintf(name, sizeof(name), "_Vector%d", i);
            parameters.AddVectorParameter(name, i, 0, 0, 4, -1, nullptr);
            const Vector4f value(float(i), 1, 2, 3);
            sheet.SetVector(FastPropertyName::FromName(name), &value, kShaderPropFlagNone);
        }
        for (int i = 0; i < kMatrices; ++i)
        {
            snprintf(name, sizeof(name), "_Matrix%d", i);
            // Matrices take indices 16 to 19, following the vectors' 0 to 15, so no two of these
            // parameters share an index.
            parameters.AddMatrixParameter(name, kVectors + i, 0, 0, 4, 4, -1, nullptr);
            Matrix4x4f value;
            value.SetIdentity();
            sheet.SetMatrix(FastPropertyName::FromName(name), &value, kShaderPropFlagNone);
        }
        for (int i = 0; i < kTextures; ++i)
        {
            snprintf(name, sizeof(name), "_Texture%d", i);
            parameters.AddTextureParameter(name, i, -1, 2, nullptr);
            sheet.SetTextureId(FastPropertyName::FromName(name), 10 + i, 2, 0);
        }
        for (int i = 0; i < kBufferVectors; ++i)
        {
            snprintf(name, sizeof(name), "_Buffered%d", i);
            // Offsets step by 16 bytes, the size of one vector: the last starts at 240 and ends
            // exactly at the buffer's 256 bytes.
            parameters.AddVectorParameter(name, 16 * i, 0, 0, 4, constantBuffer, nullptr);
            const Vector4f value(1, float(i), 2, 3);
            sheet.SetVector(FastPropertyName::FromName(name), &value, kShaderPropFlagNone);
        }
        // Finalizing comes after every Add call. A failure stops the program, since timings of a
        // half-built parameter set would mean nothing.
        if (!parameters.FinalizeParameters())
            abort();
    }

    GpuProgramParameters parameters;
    ShaderPropertySheet sheet;
};

void BM_PrepareValues(benchmark::State& state)
{
    ProgramSetup setup;
    dynamic_array<uint8_t> buffer;
    // An untimed first gather grows the buffer to its full size, so the loop measures gathering
    // rather than first-time allocation.
    setup.parameters.PrepareValues(&setup.sheet, nullptr, buffer, 0, nullptr, nullptr);
    int64_t reallocations = 0;
    for (auto _ : state)
    {
        const uint8_t* before = buffer.data();
        // Emptied before each gather, so that the stream is rewritten from the start instead of
        // growing with every iteration.
        buffer.resize_uninitialized(0);
        setup.parameters.PrepareValues(&setup.sheet, nullptr, buffer, 0, nullptr, nullptr);
        // A changed data pointer shows that the storage moved during this iteration.
        reallocations += buffer.data() != before ? 1 : 0;
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["reallocations"] = double(reallocations);
    // Uses the size left by the last gather as the bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_PrepareValues);

// The same values in flat arrays, copied with the same headers into a buffer of fixed size.
void BM_FlatCopyFloor(benchmark::State& state)
{
    // The first 16 rows stand for the plain vectors and the next 16 for those in the constant
    // buffer. All are zero, as the cost of a copy does not depend on the values.
    float vectors[kVectors + kBufferVectors][4] = {};
    float matrices[kMatrices][16] = {};
    int32_t textures[kTextures][3] = {};
    // One pass writes 980 bytes: 320 for vectors, 272 for matrices, 4 for a header, 320 for
    // buffered vectors, 4 for a header, 52 for textures and 8 for the tail.
    static uint8_t out[4096];
    // Writes a 4-byte header and moves the cursor past it. The cursor is taken by reference, so
    // the caller's next copy lands right after the header; the loop step then skips the payload,
    // making a vector record 20 bytes.
    auto header = [](uint8_t*& at, int16_t index, uint16_t count) {
        memcpy(at, &index, 2);
        memcpy(at + 2, &count, 2);
        at += 4;
    };
    for (auto _ : state)
    {
        uint8_t* at = out;
        for (int i = 0; i < kVectors; ++i, at += 16)
        {
            header(at, int16_t(i), 1);
            memcpy(at, vectors[i], 16);
        }
        for (int i = 0; i < kMatrices; ++i, at += 64)
        {
            header(at, int16_t(kVectors + i), 1);
            memcpy(at, matrices[i], 64);
        }
        // A header with index -1 and count 0 closes a group of records; the same one follows the
        // buffered vectors.
        header(at, -1, 0);
        for (int i = 0; i < kBufferVectors; ++i, at += 16)
        {
            header(at, int16_t(i), 1);
            memcpy(at, vectors[kVectors + i], 16);
        }
        header(at, -1, 0);
        const uint32_t count = kTextures;
        memcpy(at, &count, 4);
        memcpy(at + 4, textures, sizeof(textures));
        at += 4 + sizeof(textures);
        const int32_t tail[2] = {-1, 0};
        memcpy(at, tail, sizeof(tail));
        at += sizeof(tail);
        // Together with the clobber, keeps the compiler from dropping copies whose result is never
        // read.
        benchmark::DoNotOptimize(at);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlatCopyFloor);
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_PrepareValues", "BM_FlatCopyFloor", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
