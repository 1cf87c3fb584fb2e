#pragma once
// The expressions of one GPU program evaluated into one 64-bit mask: bit k holds the result of
// expression k. What a device back end needs around Expression when it binds a program's data.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/Expression/ExpressionValue.h"

class Expression;

const size_t kMaxMaskExpressions = 64;

// False, with an error logged, for a program of more expressions than the mask has bits.
[[nodiscard]] bool CheckExpressionMaskCapacity(size_t expressionCount);

// Evaluates expressions 0 to count - 1 in order with the one variables array (an assignment made
// by one is seen by the later ones). Bit k is set when expression k gives a bool whose first
// element is true; any other result (an int, an empty value) leaves it clear, so no result can
// set a neighbour's bit. Null entries and entries past the 64th give no bit.
uint64_t EvaluateExpressionMask(Expression* const* expressions, size_t count, dynamic_array<ExpressionValue>* variables);

// Fills a variable from a binding of `count` 32-bit words of buffer data: at most four are
// copied, and bool words become the one-byte bool elements of a value (non-zero is true).
void SetExpressionVariable(ExpressionValue& variable, ExpressionBaseType type, uint64_t count, const uint32_t* words);
