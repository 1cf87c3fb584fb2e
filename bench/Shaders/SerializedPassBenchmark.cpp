// Reading a stored pass of 2 programs with 500 variants each (8 vector and 4 matrix parameters
// per variant) with the plain reader, against memcpy of the same bytes (the floor). The read
// includes turning the name indices back into names; that step is also timed alone.
#include <benchmark/benchmark.h>
#include <cstring>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Names repeat on purpose: the modulo leaves 40 distinct vector names and 10 matrix names across
// 12000 parameters (2 programs x 500 variants x 12).
SerializedPass MakeBenchmarkPass()
{
    SerializedPass pass;
    for (int kind : {int(kShaderProgramVertex), int(kShaderProgramFragment)})
    {
        pass.m_ProgramMask |= 1u << kind;
        for (int v = 0; v < 500; ++v)
        {
            SerializedSubProgram sub;
            for (int i = 0; i < 8; ++i)
            {
                VectorParameter p;
                p.m_Name = FormatString("_Vector%d", (v + i) % 40);
                // Vector indices run 0, 16 .. 112, so the matrices below can start at 128 and step
                // by 64 without overlapping them or each other.
                p.m_Index = i * 16;
                p.m_Dim = 4;
                sub.m_VectorParams.push_back(p);
            }
            for (int i = 0; i < 4; ++i)
            {
                MatrixParameter p;
                p.m_Name = FormatString("_Matrix%d", (v + i) % 10);
                p.m_Index = 128 + i * 64;
                p.m_RowCount = 4;
                sub.m_MatrixParams.push_back(p);
            }
            // Only eight keyword indices are used, so variants 0, 8, 16 and so on carry the same
            // keyword set.
            sub.m_KeywordSet.Enable(v % 8);
            pass.m_Programs[kind].m_SubPrograms.push_back(sub);
        }
    }
    return pass;
}

const dynamic_array<uint8_t>& PassBytes()
{
    // Built once, on the first call. The benchmarks call this before their timed loops, so neither
    // making the pass nor writing it is ever timed.
    static dynamic_array<uint8_t> s_Bytes = [] {
        SerializedPass pass = MakeBenchmarkPass();
        dynamic_array<uint8_t> bytes;
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(0, false);
        transfer.GetCachedWriter().InitWrite(target);
        transfer.Transfer(pass, "Base");
        // A byte array grows as written to, so completing it cannot fail.
        (void)transfer.GetCachedWriter().CompleteWriting();
        return bytes;
    }();
    return s_Bytes;
}

// Mirrors the write in PassBytes, down to the root name "Base". The source is declared before the
// transfer and so outlives the reader that draws on it.
void ReadPass(const dynamic_array<uint8_t>& bytes, SerializedPass& pass)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemShader, false);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(pass, "Base");
    transfer.GetCachedReader().End();
}

void BM_ReadSerializedPass(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = PassBytes();
    for (auto _ : state)
    {
        // A new pass per iteration keeps a read from reusing storage of the previous one; its
        // construction and destruction therefore count towards the measured time.
        SerializedPass pass;
        ReadPass(bytes, pass);
        benchmark::DoNotOptimize(pass.m_NameIndices.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadSerializedPass);

void BM_ResolvePassNameIndices(benchmark::State& state)
{
    SerializedPass pass;
    // This read has already resolved the names once, so the loop times resolving them again on one
    // and the same pass.
    ReadPass(PassBytes(), pass);
    for (auto _ : state)
    {
        pass.ResolveNameIndices();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ResolvePassNameIndices);

void BM_MemcpyPassBytes(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = PassBytes();
    dynamic_array<uint8_t> copy;
    // Sized once outside the loop, so only the copy is timed. The contents may start undefined
    // because memcpy overwrites every byte.
    copy.resize_uninitialized(bytes.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyPassBytes);
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The read must reach a third of the copy's bandwidth: if memcpy runs at 9 GB/s, the read
    // needs about 3 GB/s.
    reporter.Bandwidth("BM_ReadSerializedPass", "BM_MemcpyPassBytes", FractionGoal::AtLeast(0.33));
    reporter.Bandwidth("BM_ResolvePassNameIndices", "BM_MemcpyPassBytes", FractionGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
