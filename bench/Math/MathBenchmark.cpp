// Matrix products and quaternion rotations against a plain scalar loop of the same arithmetic
// (same compiler flags as the Math library) and against the physical limit: the four-wide
// multiply and add throughput of this core, measured in the same run by a kernel that keeps
// everything in registers. Cycles are time-stamp-counter ticks (the nominal clock), shown per run;
// the reported figures are the throughput ratios from the fastest repetitions.
#include <benchmark/benchmark.h>
#include <x86intrin.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Math/Quaternionf.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const size_t kMatrixPairs = 10000;
const size_t kRotations = 1000000;
const double kFlopsPerProduct = 112.0; // 64 multiplies and 48 adds
// t = 2·(u × v): 9 + 3; t·w: 3; u × t: 9; the two vector adds: 6.
const double kFlopsPerRotation = 30.0;

struct TickTimer
{
    uint64_t start = __rdtsc();
    void Record(benchmark::State& state, size_t itemsPerIteration, double flopsPerItem)
    {
        double ticks = double(__rdtsc() - start) / (double(state.iterations()) * double(itemsPerIteration));
        state.counters["ticks/item"] = ticks;
        state.counters["flops/tick"] = flopsPerItem / ticks;
    }
};

std::vector<Matrix4x4f> MakeMatrices(size_t count, float seed)
{
    std::vector<Matrix4x4f> matrices(count);
    for (size_t i = 0; i < count; ++i)
        for (int e = 0; e < 16; ++e)
            matrices[i][e] = std::sin(float(i * 16 + e) * 0.37f + seed);
    return matrices;
}

void BM_MatrixArray_Ours(benchmark::State& state)
{
    std::vector<Matrix4x4f> a = MakeMatrices(kMatrixPairs, 0.1f), b = MakeMatrices(kMatrixPairs, 0.7f), out(kMatrixPairs);
    TickTimer timer;
    for (auto _ : state)
    {
        MultiplyMatrixArray4x4(a.data(), b.data(), out.data(), kMatrixPairs);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    timer.Record(state, kMatrixPairs, kFlopsPerProduct);
}

// The scalar reference: out[r][c] = Σk a[r][k]·b[k][c], the same sums in the same order.
__attribute__((noinline)) void MultiplyScalar(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out[i].Get(r, c) = a[i].Get(r, 0) * b[i].Get(0, c) + a[i].Get(r, 1) * b[i].Get(1, c)
                                 + a[i].Get(r, 2) * b[i].Get(2, c) + a[i].Get(r, 3) * b[i].Get(3, c);
}

void BM_MatrixArray_Scalar(benchmark::State& state)
{
    std::vector<Matrix4x4f> a = MakeMatrices(kMatrixPairs, 0.1f), b = MakeMatrices(kMatrixPairs, 0.7f), out(kMatrixPairs);
    TickTimer timer;
    for (auto _ : state)
    {
        MultiplyScalar(a.data(), b.data(), out.data(), kMatrixPairs);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    timer.Record(state, kMatrixPairs, kFlopsPerProduct);
}

struct RotationData
{
    std::vector<Quaternionf> rotations;
    std::vector<Vector3f> vectors, out;
    RotationData() : rotations(kRotations), vectors(kRotations), out(kRotations)
    {
        for (size_t i = 0; i < kRotations; ++i)
        {
            float f = float(i);
            rotations[i] = Normalize(Quaternionf(std::sin(f), std::cos(f * 0.3f), std::sin(f * 0.7f), 1.5f));
            vectors[i] = Vector3f(std::cos(f), f * 1e-6f, std::sin(f * 1.3f));
        }
    }
};

void BM_Rotate_Ours(benchmark::State& state)
{
    RotationData data;
    TickTimer timer;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kRotations; ++i)
            data.out[i] = RotateVectorByQuaternion(data.rotations[i], data.vectors[i]);
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    }
    timer.Record(state, kRotations, kFlopsPerRotation);
}

// The same expansion written out on plain floats.
__attribute__((noinline)) void RotateScalar(const float* q, const float* v, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i, q += 4, v += 3, out += 3)
    {
        float tx = (q[1] * v[2] - q[2] * v[1]) * 2.0f;
        float ty = (q[2] * v[0] - q[0] * v[2]) * 2.0f;
        float tz = (q[0] * v[1] - q[1] * v[0]) * 2.0f;
        out[0] = v[0] + tx * q[3] + (q[1] * tz - q[2] * ty);
        out[1] = v[1] + ty * q[3] + (q[2] * tx - q[0] * tz);
        out[2] = v[2] + tz * q[3] + (q[0] * ty - q[1] * tx);
    }
}

void BM_Rotate_Scalar(benchmark::State& state)
{
    RotationData data;
    TickTimer timer;
    for (auto _ : state)
    {
        RotateScalar(&data.rotations[0].x, &data.vectors[0].x, &data.out[0].x, kRotations);
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    }
    timer.Record(state, kRotations, kFlopsPerRotation);
}

// The physical limit: independent four-wide multiplies and adds (no fused multiply-add), six
// chains of each so that latency never stalls them, written in assembly so that every value
// stays in a register whatever the optimisation level.
typedef float Wide __attribute__((vector_size(16)));
const size_t kLimitSteps = 1000000;
const double kFlopsPerLimitStep = 12 * 4; // six multiplies and six adds, four lanes each

void BM_Limit_MulAdd(benchmark::State& state)
{
    TickTimer timer;
    for (auto _ : state)
    {
        Wide m0 = {1, 2, 3, 4}, m1 = m0 + 1, m2 = m0 + 2, m3 = m0 + 3, m4 = m0 + 4, m5 = m0 + 5;
        Wide a0 = m0, a1 = m1, a2 = m2, a3 = m3, a4 = m4, a5 = m5;
        Wide scale = {0.9999999f, 0.9999999f, 0.9999999f, 0.9999999f};
        Wide step = {1e-7f, 1e-7f, 1e-7f, 1e-7f};
        size_t n = kLimitSteps;
        asm volatile("1:\n\t"
                     "mulps %[s], %[m0]\n\t" "mulps %[s], %[m1]\n\t" "mulps %[s], %[m2]\n\t" "mulps %[s], %[m3]\n\t"
                     "mulps %[s], %[m4]\n\t" "mulps %[s], %[m5]\n\t"
                     "addps %[t], %[a0]\n\t" "addps %[t], %[a1]\n\t" "addps %[t], %[a2]\n\t" "addps %[t], %[a3]\n\t"
                     "addps %[t], %[a4]\n\t" "addps %[t], %[a5]\n\t"
                     "dec %[n]\n\t"
                     "jnz 1b"
                     : [m0] "+x"(m0), [m1] "+x"(m1), [m2] "+x"(m2), [m3] "+x"(m3), [m4] "+x"(m4), [m5] "+x"(m5),
                       [a0] "+x"(a0), [a1] "+x"(a1), [a2] "+x"(a2), [a3] "+x"(a3), [a4] "+x"(a4), [a5] "+x"(a5),
                       [n] "+r"(n)
                     : [s] "x"(scale), [t] "x"(step));
        Wide sum = m0 + m1 + m2 + m3 + m4 + m5 + a0 + a1 + a2 + a3 + a4 + a5;
        benchmark::DoNotOptimize(sum);
    }
    timer.Record(state, kLimitSteps, kFlopsPerLimitStep);
}

// FLOPs per microsecond of a run's fastest repetition; `microsecondsPerUnit` converts its time
// unit (1000 for milliseconds).
double FlopsPerMicrosecond(const BenchRatioReporter& reporter, const char* name, double flopsPerIteration, double microsecondsPerUnit)
{
    const double time = reporter.Fastest(name) * microsecondsPerUnit;
    return time > 0.0 ? flopsPerIteration / time : 0.0;
}

void ReportAgainstScalarAndLimit(const BenchRatioReporter& reporter)
{
    reporter.Bandwidth("BM_MatrixArray_Ours", "BM_MatrixArray_Scalar", FractionGoal::AtLeast(2.0));
    reporter.Bandwidth("BM_Rotate_Ours", "BM_Rotate_Scalar", FractionGoal::AtLeast(1.0));
    const double limit = FlopsPerMicrosecond(reporter, "BM_Limit_MulAdd", kFlopsPerLimitStep * kLimitSteps, 1000.0);
    const double product = FlopsPerMicrosecond(reporter, "BM_MatrixArray_Ours", kFlopsPerProduct * kMatrixPairs, 1.0);
    const double rotation = FlopsPerMicrosecond(reporter, "BM_Rotate_Ours", kFlopsPerRotation * kRotations, 1000.0);
    const char* const against = " of the FLOPs per second of BM_Limit_MulAdd";
    if (limit > 0.0 && product > 0.0)
        BenchRatioReporter::PrintFractionLine("BM_MatrixArray_Ours", product / limit, against, FractionGoal::AtLeast(0.5));
    if (limit > 0.0 && rotation > 0.0)
        BenchRatioReporter::PrintFractionLine("BM_Rotate_Ours", rotation / limit, against, FractionGoal::None("for scale"));
}
}

BENCHMARK(BM_Limit_MulAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixArray_Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatrixArray_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rotate_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate_Ours)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ReportAgainstScalarAndLimit(reporter);
    benchmark::Shutdown();
    return 0;
}
