/*
 * Checks how an Expression behaves towards its callers: numbering names, sharing variables,
 * reporting result types, releasing memory, parsing again and running on two threads. Parse gives
 * each variable name a slot in a name table, and Evaluate reads and writes the variables array at
 * those slots. The array is therefore sized from the table after parsing, and expressions that
 * share a table can share an array.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Expression/Tests/ExpressionTestSupport.h"

namespace
{
// Returns 0 for a label without an allocator. The figure covers everything the allocator has
// handed out, so only a difference between two readings says something about one expression.
size_t UtilityBytesInUse()
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemUtility);
    return allocator != nullptr ? allocator->GetAllocatedMemorySize() : 0;
}
}

TEST(ExpressionInterface, NamesAreNumberedAsTheirNodesAreBuilt)
{
    ParsedText parsed("a = b + c; d");
    ASSERT_TRUE(parsed.parsed);
    ASSERT_EQ(parsed.names.size(), 4u);
    // The right side of an assignment is built before its target, so b and c are numbered ahead of
    // a.
    const char* const order[] = {"b", "c", "a", "d"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(parsed.names[size_t(i)].c_str(), order[i]);
}

// Names match whole and by case: "ab" is not taken for "a", and "A" is not found. The final size
// of 2 also shows that a failed Find adds nothing.
TEST(ExpressionInterface, NameTableFindsAndAddsOnce)
{
    VariableNameTable names(kMemString);
    EXPECT_EQ(names.Find(core::string("a")), -1);
    EXPECT_EQ(names.FindOrAdd(core::string("a")), 0);
    EXPECT_EQ(names.FindOrAdd(core::string("ab")), 1);
    EXPECT_EQ(names.FindOrAdd(core::string("a")), 0);
    EXPECT_EQ(names.Find(core::string("A")), -1);
    EXPECT_EQ(names.size(), 2u);
}

TEST(ExpressionInterface, ExpressionsSharingANameTableSeeEachOthersAssignments)
{
    VariableNameTable names(kMemString);
    Expression first(core::string("x = 5; y = x * 2"), kMemUtility);
    // Both names are already in the table when this text is parsed, so x and y keep the slots the
    // first text gave them and the table stays at two names.
    Expression second(core::string("x + y"), kMemUtility);
    ASSERT_TRUE(first.Parse(&names, nullptr));
    ASSERT_TRUE(second.Parse(&names, nullptr));
    ASSERT_EQ(names.size(), 2u);

    dynamic_array<ExpressionValue> variables(names.size(), ExpressionValue::Empty(), kMemTempAlloc);
    EXPECT_EQ(second.Evaluate(&variables).baseType, kBaseTypeNone);  // nothing assigned yet
    // Stores 5 in x and 10 in y. The second expression, run on the same array, then gives 15.
    const ExpressionValue assigned = first.Evaluate(&variables);
    EXPECT_EQ(assigned.GetInt(0), 10);
    const ExpressionValue sum = second.Evaluate(&variables);
    EXPECT_EQ(sum.baseType, kBaseTypeInt);
    EXPECT_EQ(sum.GetInt(0), 15);
}

TEST(ExpressionInterface, ResultTypeIsStaticWhileTheValueIsPromoted)
{
    ParsedText parsed("1 + 2.5");
    ASSERT_TRUE(parsed.parsed);
    // The type is fixed by the parse as int, though evaluation turns the 1 into 1.0 and gives 3.5.
    // Callers that need the actual type have to look at the value.
    EXPECT_EQ(parsed.expression.GetResultType(), kBaseTypeInt);
    const ExpressionValue value = parsed.Evaluate();
    EXPECT_EQ(value.baseType, kBaseTypeFloat);
    EXPECT_EQ(value.GetFloat(0), 3.5f);
    // Read after the evaluation, so it also shows that evaluating adds no second message.
    EXPECT_EQ(parsed.Errors(), "Mismatching base types for binary op\n");

    // A comparison is a bool whatever its operands are, while a bare variable has no type before
    // it is evaluated.
    EXPECT_EQ(ParsedText("1 < 2.5").expression.GetResultType(), kBaseTypeBool);
    EXPECT_EQ(ParsedText("x").expression.GetResultType(), kBaseTypeNone);
}

// A parse failing before its program exists leaves a statement list and nodes behind: all of it
// is released with the expression, and the expression answers the empty value.
TEST(ExpressionInterface, FailedParseIsReleasedWholeAndEvaluatesEmpty)
{
    for (const char* text : {"a; 1 +", "a b", "(int)v.x", "x = vec3(1.0, 2.0, 3.0); 1 +"})
    {
        // Measured around the expression alone: the names and messages live on outside it.
        VariableNameTable names(kMemString);
        core::string errors;
        // Room for the messages and all four names are in place before the first reading, so the
        // parse need not grow either of them between the two readings.
        errors.reserve(256);
        for (const char* name : {"a", "b", "v", "x"})
            names.FindOrAdd(core::string(name));
        const size_t before = UtilityBytesInUse();
        // Made on the heap so that deleting it falls between the readings, and the object itself
        // is counted with everything it owns.
        Expression* expression = TOVAN_NEW(Expression, kMemUtility)(core::string(text), kMemUtility);
        EXPECT_FALSE(expression->Parse(&names, &errors)) << text;
        EXPECT_FALSE(errors.empty()) << text;
        const size_t parseErrorsSize = errors.size();
        {
            // The inner scope frees this array before the second reading.
            dynamic_array<ExpressionValue> variables(names.size(), ExpressionValue::Empty(), kMemTempAlloc);
            const ExpressionValue value = expression->Evaluate(&variables);
            EXPECT_EQ(value.baseType, kBaseTypeNone) << text;
            EXPECT_EQ(value.count, 0u) << text;
        }
        EXPECT_EQ(errors.size(), parseErrorsSize) << text;  // the parse error is named once
        EXPECT_EQ(expression->GetResultType(), kBaseTypeNone) << text;
        TOVAN_DELETE(expression, kMemUtility);
        EXPECT_EQ(UtilityBytesInUse(), before) << text;
    }
}

TEST(ExpressionInterface, SlotsOutsideTheVariablesArrayReadEmpty)
{
    ParsedText parsed("a = 1; a + 1");
    ASSERT_TRUE(parsed.parsed);
    // Without an array the assignment has nowhere to go and a reads as unset, so a + 1 is empty.
    // With one, the same expression gives 2.
    EXPECT_EQ(parsed.expression.Evaluate(nullptr).baseType, kBaseTypeNone);
    EXPECT_EQ(parsed.Evaluate().GetInt(0), 2);
}

// A second parse (against another name table, where the name has another slot) is what later
// evaluations run.
TEST(ExpressionInterface, ParsingAgainEvaluatesTheNewTree)
{
    Expression expression(core::string("b + 1"), kMemUtility);
    VariableNameTable first(kMemString);
    ASSERT_TRUE(expression.Parse(&first, nullptr));
    VariableNameTable second(kMemString);
    // Taking slot 0 for another name moves b to slot 1. Had the program from the first parse been
    // kept, it would read the unset slot 0 and not the 41 stored below.
    EXPECT_EQ(second.FindOrAdd(core::string("a")), 0);
    ASSERT_TRUE(expression.Parse(&second, nullptr));
    dynamic_array<ExpressionValue> variables(second.size(), ExpressionValue::Empty(), kMemTempAlloc);
    ASSERT_EQ(variables.size(), 2u);
    variables[1].baseType = kBaseTypeInt;
    variables[1].count = 1;
    variables[1].SetInt(0, 41);
    EXPECT_EQ(expression.Evaluate(&variables).GetInt(0), 42);
}

namespace
{
ExpressionValue IntVector(int32_t x, int32_t y)
{
    ExpressionValue value = ExpressionValue::Empty();
    value.baseType = kBaseTypeInt;
    value.count = 2;
    value.SetInt(0, x);
    value.SetInt(1, y);
    return value;
}
}

// Recording threads evaluate one program's expressions at once, each against its own variables:
// every thread gets the answer its own variables give, whatever the other runs at the same time.
// The second text's type comes from its first run, which either thread may make.
TEST(ExpressionInterface, OneExpressionEvaluatedOnTwoThreadsAnswersEachItsOwnVariables)
{
    // With v = (1, 2), t is 7 and 7 - 1 > 20 is false. With v = (4, 9), t is 31 and 31 - 4 > 20 is
    // true. The first text also assigns t, so each thread writes to its array as well as reading
    // it.
    const char* const texts[] = {"t = v.y * 3 + v.x; t - v.x > 20", "v.yx"};
    for (const char* text : texts)
    {
        ParsedText parsed(text);
        ASSERT_TRUE(parsed.parsed) << text;
        const int slot = parsed.names.Find(core::string("v"));
        ASSERT_GE(slot, 0);
        dynamic_array<ExpressionValue> variables[2] = {
            dynamic_array<ExpressionValue>(parsed.names.size(), ExpressionValue::Empty(), kMemUtility),
            dynamic_array<ExpressionValue>(parsed.names.size(), ExpressionValue::Empty(), kMemUtility)};
        variables[0][size_t(slot)] = IntVector(1, 2);
        variables[1][size_t(slot)] = IntVector(4, 9);
        ExpressionValue expected[2];
        for (int t = 0; t < 2; ++t)
        {
            // The expected values come from a separate parse, so the shared expression has not run
            // before the threads start and its first run happens among them.
            ParsedText alone(text);
            // A copy, so that the assignment to t does not show up in the array the thread will
            // use.
            dynamic_array<ExpressionValue> own(variables[t]);
            expected[t] = alone.expression.Evaluate(&own);
        }
        // If both answers were equal, a thread that read the other's variables would go unnoticed.
        ASSERT_NE(memcmp(expected[0].storage, expected[1].storage, sizeof(expected[0].storage)), 0) << text;

        // Differences are counted in the threads and checked after the join. The join orders the
        // other thread's additions before the loads, so relaxed additions are enough.
        std::atomic<int> mismatches[2] = {{0}, {0}};
        auto run = [&](int t) {
            for (int i = 0; i < 2000; ++i)
            {
                const ExpressionValue value = parsed.expression.Evaluate(&variables[t]);
                if (value.baseType != expected[t].baseType || value.count != expected[t].count ||
                    memcmp(value.storage, expected[t].storage, sizeof(value.storage)) != 0)
                    mismatches[t].fetch_add(1, std::memory_order_relaxed);
            }
        };
        std::thread other(run, 1);
        run(0);
        other.join();
        EXPECT_EQ(mismatches[0].load(), 0) << text;
        EXPECT_EQ(mismatches[1].load(), 0) << text;
        // The type recorded for v.yx must be int whichever thread ran first, as both bind v to
        // ints.
        EXPECT_EQ(parsed.expression.GetResultType(), expected[0].baseType) << text;
    }
}
