/*
 * Parses its text on construction, after which a test may set variables by name and evaluate.
 */
#pragma once
// Parsing and evaluating one text in a test, with its own name table and variables.
#include <string>
#include "Runtime/Shaders/Expression/Expression.h"
#include "Runtime/Shaders/Expression/VariableNameTable.h"

struct ParsedText
{
    explicit ParsedText(const char* text) : expression(core::string(text), kMemUtility), names(kMemString)
    {
        parsed = expression.Parse(&names, &errors);
        // Sized only after parsing, which is what fills the name table; slot i belongs to
        // names[i].
        variables = dynamic_array<ExpressionValue>(names.size(), ExpressionValue::Empty(), kMemTempAlloc);
    }
    ExpressionValue Evaluate() { return expression.Evaluate(&variables); }
    std::string Errors() const { return std::string(errors.c_str(), errors.size()); }
    // The name must occur in the text, because Find's -1 is no valid index.
    ExpressionValue& Variable(const char* name) { return variables[size_t(names.Find(core::string(name)))]; }

    Expression expression;
    VariableNameTable names;
    core::string errors;
    bool parsed;
    dynamic_array<ExpressionValue> variables;
};
