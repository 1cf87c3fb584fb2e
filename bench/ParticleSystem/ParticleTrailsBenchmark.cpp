// Particle trails: 1000 particles with 64 records each through the trail job, against memcpy of
// the bytes it writes; the recording of 10,000 moving particles over 1000 steps (points per
// second); and one doubling of every ring against memcpy of the point arrays it moves.
#include "Modules/ParticleSystem/Core/ParticleSystemSharedData.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobRecords.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Modules/ParticleSystem/Rendering/TrailGeometry.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const size_t kJobParticles = 1000;
const size_t kJobRecords = 64;
const size_t kRecordParticles = 10000;
const int kRecordSteps = 1000;

void FillParticles(ParticleSystemParticles& p, size_t count)
{
    // Room is reserved and the count set before any channel is written, since the loop below
    // stores straight through the channel pointers.
    p.Reserve(count);
    p.Resize(count);
    // Runs to the count rounded up to a multiple of four, so that the unused lanes of a last group
    // of four hold sensible values too. Both counts used here, 1000 and 10,000, are already
    // multiples of four.
    for (size_t i = 0; i < RoundUpParticleCount(count, 4); ++i)
    {
        for (int c = 0; c < 3; ++c)
            p.Channel(ParticleChannel(kParticlePositionX + c))[i] = float(i % 100) * 0.1f;
        p.Channel(kParticleStartSizeX)[i] = 1.0f;
        p.Channel(kParticleAge)[i] = 50.0f;
        p.Channel(kParticleInverseStartLifetime)[i] = 0.001f;
        // The product is cut to its low 32 bits. As the multiplier is odd, different indices below
        // 2^32 still get different seeds.
        p.RandomSeeds()[i] = uint32_t(i * 2654435761u);
        p.Colors()[i] = ColorRGBA32(255, 128, 64, 255);
    }
}

ParticleSystemSharedData& JobSystemData()
{
    // Built once, on the first call, and shared by all runs of the job; the initialiser makes the
    // complete trail state by hand instead of recording it step by step.
    static ParticleSystemSharedData shared = [] {
        ParticleSystemSharedData s = CreateParticleSystemSharedData();
        s.modules->m_TrailModule.SetEnabled(true);
        FillParticles(*s.particles, kJobParticles);
        s.particles->EnableTrails();
        // Lays out one row per slot of the capacity, not just per live particle, with 64 records
        // to a row. This has to come before the rows, heads, starts and counts are filled in.
        s.particles->LayOutTrails(s.particles->GetCapacity(), kJobRecords);
        for (size_t i = 0; i < kJobParticles; ++i)
        {
            for (size_t k = 0; k < kJobRecords; ++k)
                s.particles->TrailRow(i)[k] = ParticleTrailRecord{float(i % 100) * 0.1f, std::sin(float(k) * 0.1f), float(k) * 0.05f, 0.0f};
            // A full ring that does not wrap: the oldest record is at index 0, the newest at 63,
            // and 64 are in use. The three values have to agree with each other and with the row
            // length.
            s.particles->TrailHeads()[i] = kJobRecords - 1;
            s.particles->TrailStarts()[i] = 0;
            s.particles->TrailCounts()[i] = kJobRecords;
        }
        return s;
    }();
    return shared;
}

size_t JobBytes()
{
    // The size of the unlit vertices for 1000 strips of 64 records. It sets both the room offered
    // to the job and the length of the reference copy, so the two write equal amounts.
    return kJobParticles * TrailStripVertexCount(kJobRecords) * kUnlitTrailVertexStride;
}

std::vector<uint8_t>& Destination(size_t bytes)
{
    // One buffer serves the job and the copy, so both write to the same memory. It grows but does
    // not shrink; growing may move it, which invalidates pointers taken earlier, and callers must
    // use their own byte count rather than its size.
    static std::vector<uint8_t> out;
    if (out.size() < bytes)
        out.assign(bytes, 0);
    return out;
}

// One job record over the shared system, run as the geometry scheduling runs it.
class TrailJobRun
{
public:
    // m_Bytes is declared before m_Out and so is initialised first; the call to Destination
    // depends on that order.
    TrailJobRun() : m_Bytes(JobBytes()), m_Out(Destination(m_Bytes))
    {
        m_Block = AllocateParticleJobData(1, sizeof(ParticleTrailJobData), alignof(ParticleTrailJobData));
        ParticleTrailJobData& record = TrailRecordsOf(m_Block)[0];
        // Clears the record before the fields are set, so whatever the lines below leave out is
        // zero. Doing it later would wipe the matrices and flags.
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        Matrix4x4f toView;
        toView.SetTranslate(Vector3f(0.0f, 0.0f, -20.0f));
        record.pointsToView = toView;
        record.viewToWorld = Matrix4x4f().SetIdentity();
        record.localToWorld = Matrix4x4f().SetIdentity();
        record.scale = Vector3f(1.0f, 1.0f, 1.0f);
        record.sizeAffectsWidth = true;
        record.inheritParticleColor = true;
    }
    ~TrailJobRun() { FreeParticleJobData(m_Block); }

    void Execute()
    {
        ParticleTrailJobData& record = TrailRecordsOf(m_Block)[0];
        // The request is written again for each run, so a run does not depend on what the one
        // before left in it. The vertex count is the byte size divided by the stride, which comes
        // out even because JobBytes multiplies by that same stride.
        m_Block->requests[0] = ParticleGeometryOutput{m_Out.data(), nullptr, uint32_t(m_Bytes / kUnlitTrailVertexStride), 0, kUnlitTrailVertexStride};
        record.shared = JobSystemData();
        // One reference is taken per run, on top of the one the static data holds, so references
        // taken and jobs executed stay in step.
        RetainParticleSystemSharedData(record.shared);
        ParticleTrailGeometryJob::Execute(m_Block->requests, 0);
        benchmark::DoNotOptimize(m_Out.data());
        benchmark::ClobberMemory();
    }

    size_t Bytes() const { return m_Bytes; }
    uint8_t* Out() { return m_Out.data(); }

private:
    size_t m_Bytes;
    std::vector<uint8_t>& m_Out;
    ParticleJobBlock* m_Block;
};

std::vector<uint8_t>& CopySource(size_t bytes)
{
    static std::vector<uint8_t> source;
    // Writing the bytes on each call means the source pages are already in memory when the timed
    // copies start.
    source.assign(bytes, 1);
    return source;
}

void CopyOnce(uint8_t* out, const std::vector<uint8_t>& source)
{
    // The length comes from the source, so the destination must hold at least that many bytes; the
    // callers size both from the same figure.
    std::memcpy(out, source.data(), source.size());
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
}

void BM_TrailJob_Ours(benchmark::State& state)
{
    TrailJobRun job;
    for (auto _ : state)
        job.Execute();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job.Bytes()));
}

void BM_TrailJob_Memcpy(benchmark::State& state)
{
    const size_t bytes = JobBytes();
    const std::vector<uint8_t>& source = CopySource(bytes);
    uint8_t* out = Destination(bytes).data();
    for (auto _ : state)
        CopyOnce(out, source);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The job and the copy taking turns; the fraction is the copy's median call over the job's.
void BM_TrailJobInterleavedWithMemcpy(benchmark::State& state)
{
    TrailJobRun job;
    const std::vector<uint8_t>& source = CopySource(job.Bytes());
    BenchTakingTurns turns;
    // Both calls happen within one iteration and write to the same buffer, so slow changes in the
    // machine's speed affect them alike.
    for (auto _ : state)
        turns.Run([&] { job.Execute(); }, [&] { CopyOnce(job.Out(), source); });
    // Without a positive job time there is no fraction to form. Otherwise a job of 500 us against
    // a copy of 150 us gives 150 / 500 = 0.3; the factor 1e6 turns seconds into microseconds.
    if (turns.Ours() > 0.0)
    {
        state.counters["job_us"] = turns.Ours() * 1e6;
        state.counters["memcpy_us"] = turns.Reference() * 1e6;
        state.counters["fraction"] = turns.Reference() / turns.Ours();
    }
}

// 10,000 particles moving 0.3 a step, every step recording (rings grow to the cap and then drop
// their oldest points).
void BM_TrailRecording(benchmark::State& state)
{
    uint64_t points = 0;
    for (auto _ : state)
    {
        // A new set of particles per iteration makes the rings start empty, so growth is part of
        // what is timed while filling the channels is not.
        state.PauseTiming();
        ParticleSystemParticles particles;
        FillParticles(particles, kRecordParticles);
        particles.EnableTrails();
        TrailModule trail;
        // Reset comes first so that it cannot undo the two settings that follow.
        trail.Reset();
        trail.SetEnabled(true);
        trail.minVertexDistance = 0.1f;
        // Fetched once and used through all the steps, so it relies on Update leaving the position
        // channel where it is.
        float* x = particles.Channel(kParticlePositionX);
        state.ResumeTiming();
        for (int step = 0; step < kRecordSteps; ++step)
        {
            for (size_t i = 0; i < kRecordParticles; ++i)
                x[i] += 0.3f;
            trail.Update(TrailRecordingSpace{false, Matrix4x4f().SetIdentity()}, particles, 0, 0.02f);
        }
        // A step of 0.3 exceeds the minimum distance of 0.1, so each particle adds a point per
        // step: 10,000 * 1000 = 10 million an iteration. kIsRate below divides the sum by the
        // measured time.
        points += uint64_t(kRecordParticles) * kRecordSteps;
        benchmark::DoNotOptimize(particles.TrailCounts());
    }
    state.counters["points_per_second"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}

// One doubling of 10,000 full rings of 64 points against memcpy of the same points.
ParticleSystemParticles& FullRings()
{
    // Allocated once and not deleted, so no destructor runs for it at program exit. The ring
    // contents are set by the benchmark, not here.
    static ParticleSystemParticles* particles = [] {
        ParticleSystemParticles* p = new ParticleSystemParticles();
        FillParticles(*p, kRecordParticles);
        p->EnableTrails();
        return p;
    }();
    return *particles;
}

void BM_TrailRingGrowth_Ours(benchmark::State& state)
{
    ParticleSystemParticles& p = FullRings();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Brings the rows back to 64 records, untimed, because the timed call of the previous
        // iteration left them at 128.
        p.LayOutTrails(p.GetCapacity(), 64);
        for (size_t i = 0; i < kRecordParticles; ++i)
        {
            // A full ring that wraps: the oldest record is at 17, and the order runs 17 to 63 (47
            // records), then 0 to 16 (17 records). The growth is thus measured on rings whose
            // points are not in one piece.
            p.TrailStarts()[i] = 17;
            p.TrailHeads()[i] = 16;
            p.TrailCounts()[i] = 64;
        }
        state.ResumeTiming();
        p.LayOutTrails(p.GetCapacity(), 128);
        benchmark::DoNotOptimize(p.TrailRow(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRecordParticles * 64 * sizeof(ParticleTrailRecord)));
}

void BM_TrailRingGrowth_Memcpy(benchmark::State& state)
{
    const size_t bytes = kRecordParticles * 64 * sizeof(ParticleTrailRecord);
    std::vector<uint8_t> source(bytes, 1);
    for (auto _ : state)
    {
        // The growth writes into a new array, as the copy does here.
        std::vector<uint8_t> out(bytes * 2);
        // Copies row by row, 64 records of 16 bytes (1024 bytes) into rows of twice that length.
        // The literal 16 has to equal sizeof(ParticleTrailRecord), from which the source was
        // sized.
        for (size_t i = 0; i < kRecordParticles; ++i)
            std::memcpy(out.data() + i * 128 * 16, source.data() + i * 64 * 16, 64 * 16);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
}

BENCHMARK(BM_TrailJob_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailJob_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailJobInterleavedWithMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailRingGrowth_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailRingGrowth_Memcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The thread id and memory manager come first, because the benchmarks build their particle
    // buffers on this thread as they run.
    SetMainThreadId();
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A fraction of at least 0.2 means the job may take up to five times as long as copying its
    // output.
    reporter.CounterBandwidth("BM_TrailJobInterleavedWithMemcpy", "fraction", "BM_TrailJob_Memcpy (interleaved calls, medians)", FractionGoal::AtLeast(0.2));
    reporter.Bandwidth("BM_TrailJob_Ours", "BM_TrailJob_Memcpy", FractionGoal::None("fastest of separate rounds, which follow the host's drift"));
    reporter.TimeRatio("BM_TrailRingGrowth_Ours", "BM_TrailRingGrowth_Memcpy",
                       TimeGoal::None("a rare re-layout whose count stays logarithmic in the longest trail"));
    benchmark::Shutdown();
    return 0;
}
