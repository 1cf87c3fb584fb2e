/*
 * Packs the results of a program's expressions into one 64-bit mask, and converts bound 32-bit
 * words into the variables those expressions read.
 */
#include "Runtime/Shaders/Expression/ExpressionMask.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/Expression/Expression.h"

bool CheckExpressionMaskCapacity(size_t expressionCount)
{
    FAIL_RETURN_VALUE_IF(expressionCount > kMaxMaskExpressions, false,
        "A GPU program carries %zu expressions; its expression mask holds at most %zu", expressionCount, kMaxMaskExpressions);
    return true;
}

uint64_t EvaluateExpressionMask(Expression* const* expressions, size_t count, dynamic_array<ExpressionValue>* variables)
{
    uint64_t mask = 0;
    // Shifting a 64-bit value by 64 or more is undefined, so later expressions are not even
    // evaluated.
    const size_t evaluated = count < kMaxMaskExpressions ? count : kMaxMaskExpressions;
    for (size_t k = 0; k < evaluated; ++k)
    {
        if (expressions[k] == nullptr)
            continue;
        // Widened before the shift, since an int could not hold bit 40.
        mask |= uint64_t(expressions[k]->EvaluatesToTrue(variables) ? 1 : 0) << k;
    }
    return mask;
}

void SetExpressionVariable(ExpressionValue& variable, ExpressionBaseType type, uint64_t count, const uint32_t* words)
{
    variable.Clear();
    variable.baseType = type;
    // With a count of 6, only the first four words are read.
    variable.count = count < kExpressionMaxElements ? count : kExpressionMaxElements;
    for (uint64_t i = 0; i < variable.count; ++i)
    {
        if (type == kBaseTypeBool)
            variable.SetBool(i, words[i] != 0);
        else
            variable.SetWord(i, words[i]);
    }
}
