// A GPU program's 64 expressions over 16 vector variables (comparisons of swizzled components,
// ANDed with a second check) evaluated into a mask, against the same 64 expressions compiled as
// one C++ function, the two taking turns call by call. Parsing the 64 texts is timed for
// information.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Shaders/Expression/Expression.h"
#include "Runtime/Shaders/Expression/ExpressionMask.h"
#include "Runtime/Shaders/Expression/VariableNameTable.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kExpressionCount = 64;
const int kVariableCount = 16;
const char kLetters[] = "xyzw";

// Expression k compares component ca of variable a with component cb of variable b, and checks
// that a's last component is at least a quarter.
constexpr int VariableA(int k) { return k % kVariableCount; }
constexpr int VariableB(int k) { return (k * 5 + 3) % kVariableCount; }
constexpr int ComponentA(int k) { return k % 4; }
constexpr int ComponentB(int k) { return (k / 4) % 4; }

// The parentheses keep the two checks apart: the grammar's preferences choose between whole
// derivations by their outermost rule, so without them '>=' would take the AND as its left side.
std::string ExpressionText(int k)
{
    return "(v" + std::to_string(VariableA(k)) + "." + kLetters[ComponentA(k)] + " < v" + std::to_string(VariableB(k)) + "." +
        kLetters[ComponentB(k)] + ") & (v" + std::to_string(VariableA(k)) + ".w >= 0.25)";
}

struct Vector4 { float e[4]; };

template<int K>
inline uint64_t CompiledBit(const Vector4* v)
{
    const bool set = (v[VariableA(K)].e[ComponentA(K)] < v[VariableB(K)].e[ComponentB(K)]) & (v[VariableA(K)].e[3] >= 0.25f);
    return uint64_t(set) << K;
}

template<int... K>
inline uint64_t CompiledMask(const Vector4* v, std::integer_sequence<int, K...>)
{
    return (CompiledBit<K>(v) | ...);
}

__attribute__((noinline)) uint64_t CompiledProgram(const Vector4* v)
{
    return CompiledMask(v, std::make_integer_sequence<int, kExpressionCount>());
}

struct MaskProgram
{
    MaskProgram() : names(kMemUtility)
    {
        for (int k = 0; k < kExpressionCount; ++k)
        {
            Expression* expression = TOVAN_NEW(Expression, kMemGfxDevice)(core::string(ExpressionText(k).c_str()), kMemUtility);
            if (!expression->Parse(&names, nullptr))
                abort();
            expressions.push_back(expression);
        }
        // The names are bound once, by index, when the program is created.
        for (size_t i = 0; i < names.size(); ++i)
            binding.push_back(atoi(names[i].c_str() + 1));
        Fill(values, 0);
    }
    static void Fill(Vector4* v, int seed)
    {
        for (int i = 0; i < kVariableCount; ++i)
            for (int c = 0; c < 4; ++c)
                v[i].e[c] = float((i * 7 + c * 3 + seed) % 10) / 10.0f;
    }
    ~MaskProgram()
    {
        for (Expression* expression : expressions)
            TOVAN_DELETE(expression, kMemGfxDevice);
    }

    // What a bind does: a fresh variables array filled from the bound data, then the mask.
    uint64_t Evaluate(const Vector4* bound)
    {
        dynamic_array<ExpressionValue> variables(names.size(), ExpressionValue::Empty(), kMemTempAlloc);
        for (size_t i = 0; i < names.size(); ++i)
        {
            uint32_t words[4];
            memcpy(words, bound[binding[i]].e, sizeof(words));
            SetExpressionVariable(variables[i], kBaseTypeFloat, 4, words);
        }
        return EvaluateExpressionMask(expressions.data(), expressions.size(), &variables);
    }

    VariableNameTable names;
    std::vector<int> binding;
    std::vector<Expression*> expressions;
    Vector4 values[kVariableCount];
};

void BM_ExpressionMaskAgainstCompiled(benchmark::State& state)
{
    MaskProgram program;
    // The two agree on every bit for data sets whose last components cover each tenth.
    for (int seed = 0; seed < 10; ++seed)
    {
        Vector4 check[kVariableCount];
        MaskProgram::Fill(check, seed);
        if (program.Evaluate(check) != CompiledProgram(check))
        {
            state.SkipWithError("the evaluated mask differs from the compiled one");
            return;
        }
    }
    const Vector4* bound = program.values;
    BenchTakingTurns turns;
    uint64_t sink = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bound);
        turns.Run([&] { sink ^= program.Evaluate(bound); }, [&] { sink ^= CompiledProgram(bound); });
    }
    benchmark::DoNotOptimize(sink);
    if (turns.Reference() > 0.0)
    {
        state.counters["ours_ns"] = turns.Ours() * 1e9;
        state.counters["compiled_ns"] = turns.Reference() * 1e9;
        state.counters["ratio"] = turns.Ours() / turns.Reference();
    }
}
BENCHMARK(BM_ExpressionMaskAgainstCompiled);

void BM_ParseExpression(benchmark::State& state)
{
    std::vector<core::string> texts;
    for (int k = 0; k < kExpressionCount; ++k)
        texts.push_back(core::string(ExpressionText(k).c_str()));
    for (auto _ : state)
    {
        VariableNameTable names(kMemUtility);
        for (const core::string& text : texts)
        {
            Expression expression(text, kMemUtility);
            benchmark::DoNotOptimize(expression.Parse(&names, nullptr));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kExpressionCount);
}
BENCHMARK(BM_ParseExpression);
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_ExpressionMaskAgainstCompiled", "ratio", "the 64 expressions compiled as one C++ function",
        TimeGoal::AtMost(30.0));
    if (const double parse = reporter.Fastest("BM_ParseExpression"); parse > 0.0)
        BenchRatioReporter::PrintAmountLine("BM_ParseExpression", parse / kExpressionCount, "ns per expression", AmountGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
