#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Shaders/Expression/Expression.h"
#include "Runtime/Shaders/Expression/ExpressionMask.h"
#include "Runtime/Shaders/Expression/VariableNameTable.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A shader variable's binding: base type, element count and its words of buffer data.
struct FakeBinding
{
    std::string name;
    ExpressionBaseType type;
    uint64_t count;
    uint32_t words[4];
};

// What a device back end does with a GPU program's expression table: creates and parses each
// expression against the program's one name table, binds the names, evaluates into a mask
// whenever it binds the program's data, and destroys the expressions with the program.
class FakeMaskProgram
{
public:
    // Each entry's packed word holds the expression's slot in its low 16 bits.
    bool Create(const std::vector<std::pair<std::string, uint32_t>>& entries)
    {
        if (!CheckExpressionMaskCapacity(entries.size()))
            return false;
        m_Expressions.assign(entries.size(), nullptr);
        for (const auto& entry : entries)
        {
            Expression* expression = TOVAN_NEW(Expression, kMemGfxDevice)(core::string(entry.first.c_str()), kMemUtility);
            m_Expressions[entry.second & 0xffff] = expression;
            (void)expression->Parse(&m_Names, nullptr);
        }
        return true;
    }

    // Fresh variables each time: unbound names stay empty values.
    uint64_t EvaluateMask(const std::vector<FakeBinding>& bindings)
    {
        if (m_Names.empty())
            return 0;
        dynamic_array<ExpressionValue> variables(m_Names.size(), ExpressionValue::Empty(), kMemTempAlloc);
        for (size_t i = 0; i < m_Names.size(); ++i)
            for (const FakeBinding& binding : bindings)
                if (binding.name == m_Names[i].c_str())
                    SetExpressionVariable(variables[i], binding.type, binding.count, binding.words);
        return EvaluateExpressionMask(m_Expressions.data(), m_Expressions.size(), &variables);
    }

    ~FakeMaskProgram()
    {
        for (Expression* expression : m_Expressions)
            TOVAN_DELETE(expression, kMemGfxDevice);
    }

private:
    VariableNameTable m_Names{kMemString};
    std::vector<Expression*> m_Expressions;
};

FakeBinding IntBinding(const std::string& name, int32_t value) { return {name, kBaseTypeInt, 1, {uint32_t(value)}}; }
}

TEST(ExpressionMask, SixtyFourExpressionsFillTheMaskBitForBit)
{
    std::vector<std::pair<std::string, uint32_t>> entries;
    uint64_t expected = 0;
    for (uint32_t k = 0; k < 64; ++k)
    {
        // Sixteen variables v0..v15 holding 0..15; expression k compares one of them and swizzles
        // or ANDs in a second check.
        const uint32_t variable = k % 16;
        const int32_t threshold = int32_t((k * 7) % 16);
        std::string text = "v" + std::to_string(variable) + " >= " + std::to_string(threshold);
        if (k % 3 == 0)
            text = "(" + text + ") & (ivec2(v" + std::to_string(variable) + ", 1).x == " + std::to_string(variable) + ")";
        entries.push_back({text, k | (1u << 27)});
        if (int32_t(variable) >= threshold)
            expected |= uint64_t(1) << k;
    }
    std::vector<FakeBinding> bindings;
    for (int32_t i = 0; i < 16; ++i)
        bindings.push_back(IntBinding("v" + std::to_string(i), i));

    FakeMaskProgram program;
    ASSERT_TRUE(program.Create(entries));
    EXPECT_EQ(program.EvaluateMask(bindings), expected);
    EXPECT_NE(expected, 0u);
    EXPECT_NE(expected, ~uint64_t(0));
}

TEST(ExpressionMask, OnlyBoolResultsSetTheirBit)
{
    // Expression 1 gives the int 3 (a comparison with an unbound right operand copies its left
    // operand); it must neither set its neighbour's bit nor its own.
    FakeMaskProgram program;
    ASSERT_TRUE(program.Create({{"a == 3", 0}, {"a == unbound", 1}, {"a > 9", 2}, {"unbound == 3", 3}, {"b", 4}}));
    const FakeBinding b = {"b", kBaseTypeBool, 1, {7}};
    EXPECT_EQ(program.EvaluateMask({IntBinding("a", 3), b}), 0b10001u);
}

TEST(ExpressionMask, LaterExpressionsSeeEarlierAssignments)
{
    FakeMaskProgram program;
    ASSERT_TRUE(program.Create({{"t = a + 1; t == 4", 0}, {"t == 4", 1}, {"t == 3", 2}}));
    EXPECT_EQ(program.EvaluateMask({IntBinding("a", 3)}), 0b011u);
}

TEST(ExpressionMask, ProgramOfMoreThanSixtyFourExpressionsIsRefused)
{
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (uint32_t k = 0; k < 65; ++k)
        entries.push_back({"true", k});
    LogCapture log;
    FakeMaskProgram program;
    EXPECT_FALSE(program.Create(entries));
    EXPECT_TRUE(log.Contains("65 expressions"));
    entries.pop_back();
    FakeMaskProgram full;
    EXPECT_TRUE(full.Create(entries));
}

TEST(ExpressionMask, BindingsFillAtMostFourElements)
{
    const uint32_t words[4] = {1, 0, 5, 0x40000000u};
    ExpressionValue value;
    SetExpressionVariable(value, kBaseTypeFloat, 9, words);
    EXPECT_EQ(value.count, 4u);
    EXPECT_EQ(value.GetFloat(3), 2.0f);

    // Bool words become the one-byte bool elements the operators read.
    SetExpressionVariable(value, kBaseTypeBool, 4, words);
    EXPECT_EQ(value.storage[0], 1);
    EXPECT_EQ(value.storage[1], 0);
    EXPECT_EQ(value.storage[2], 1);
    EXPECT_EQ(value.storage[3], 1);
    EXPECT_EQ(value.storage[4], 0);
}
