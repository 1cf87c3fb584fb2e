// The GL state mirror's promise: a state call that changes nothing costs about as little as one
// call through a function pointer. Redundant Enable, SetCullMode and BindVertexArray calls on a
// wrapper whose entry points do nothing, against one direct call through a no-op pointer (the
// floor) and against the same calls with the mirror off (every call reaches the entry point).
#include <benchmark/benchmark.h>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "bench/BenchRatioReporter.h"

namespace
{

void NoopCapability(GLenum) {}
void NoopBindVertexArray(GLuint) {}

void (*volatile s_NoopPointer)(GLenum) = &NoopCapability;

// A wrapper with no-op entry points and its mirror on or off, already holding the state the
// benchmarks ask for.
struct NoopWrapper
{
    explicit NoopWrapper(bool mirror)
    {
        wrapper.Construct();
        wrapper.gl.glEnable = &NoopCapability;
        wrapper.gl.glDisable = &NoopCapability;
        wrapper.gl.glCullFace = &NoopCapability;
        wrapper.gl.glBindVertexArray = &NoopBindVertexArray;
        wrapper.SetContext(1);
        wrapper.Enable(kGLCapBlend);
        wrapper.SetCullMode(kGLCullBack);
        wrapper.BindVertexArray(kHandle);
        wrapper.state.mirrorEnabled = mirror ? 1 : 0;
    }
    ~NoopWrapper() { wrapper.Destroy(); }

    static constexpr VertexArrayHandleGLES kHandle = {3, 1};
    GLFunctionsGLES wrapper;
};

void BM_DirectNoopCall(benchmark::State& state)
{
    for (auto _ : state)
    {
        void (*call)(GLenum) = s_NoopPointer;
        call(0x0BE2);
    }
}

template<bool Mirror>
void BM_RedundantEnable(benchmark::State& state)
{
    NoopWrapper noop(Mirror);
    for (auto _ : state)
    {
        noop.wrapper.Enable(kGLCapBlend);
        benchmark::ClobberMemory();
    }
}

template<bool Mirror>
void BM_RedundantCullMode(benchmark::State& state)
{
    NoopWrapper noop(Mirror);
    for (auto _ : state)
    {
        noop.wrapper.SetCullMode(kGLCullBack);
        benchmark::ClobberMemory();
    }
}

template<bool Mirror>
void BM_RedundantBindVertexArray(benchmark::State& state)
{
    NoopWrapper noop(Mirror);
    for (auto _ : state)
    {
        noop.wrapper.BindVertexArray(NoopWrapper::kHandle);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_DirectNoopCall);
BENCHMARK(BM_RedundantEnable<true>);
BENCHMARK(BM_RedundantEnable<false>);
BENCHMARK(BM_RedundantCullMode<true>);
BENCHMARK(BM_RedundantCullMode<false>);
BENCHMARK(BM_RedundantBindVertexArray<true>);
BENCHMARK(BM_RedundantBindVertexArray<false>);
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_RedundantEnable", "BM_RedundantCullMode", "BM_RedundantBindVertexArray"})
    {
        const std::string skipped = std::string(name) + "<true>";
        reporter.TimeRatio(skipped, "BM_DirectNoopCall", TimeGoal::AtMost(1.5));
        reporter.TimeRatio(skipped, std::string(name) + "<false>", TimeGoal::AtMost(1.0));
    }
    benchmark::Shutdown();
    return 0;
}
