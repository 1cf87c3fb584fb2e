#pragma once
// One text of the shader expression language and the tree that parsing builds from it.
//
// Lifecycle: constructed (not parsed), parsed once against the name table of its GPU program,
// evaluated any number of times, destroyed. A text is a list of statements separated by
// semicolons; evaluation runs them in order and answers the last one's value.
//
// Errors are lines appended to the error text given to Parse: syntax errors and ambiguity make
// the parse fail; type errors only add their line (the tree is still built and evaluates in the
// promoted types). An expression whose parse failed evaluates to the empty value and reports
// kBaseTypeNone, so a caller that ignores the parse result never meets a partial tree.
//
// Threads: no locks. Parsing, and the tree walk (which may record a swizzle's type in the tree),
// use an expression and its name table on one thread at a time. Once parsed, Evaluate and
// EvaluatesToTrue may run on several threads at once, each with its own variables array: a run
// keeps its registers on the caller's stack and writes nothing of the expression but the one
// type its first run may give the result.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/Expression/ExpressionValue.h"

class ExpressionProgram;
class VariableNameTable;
struct ExpressionContext;
struct StatementList;

class Expression
{
public:
    // The context and every node are allocated under `label`; the text is copied.
    Expression(const core::string& source, MemLabelIdentifier label);
    ~Expression();
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // Builds the tree, interning every identifier in `names` (its index is the variable's slot).
    // True when the text is accepted. `errorText` may be null: the messages are then dropped.
    bool Parse(VariableNameTable* names, core::string* errorText);

    // The static base type of the last statement; kBaseTypeNone for an empty program or a
    // failed parse. For arithmetic it is the left operand's type when known, so it can differ
    // from the evaluated type ('1 + 2.5': int reported, a float evaluated).
    ExpressionBaseType GetResultType() const;

    // Runs the statements in order against `variables` (indexed by slot; a slot the array does
    // not hold reads as the empty value) and gives the last one's value. Allocates nothing for a
    // text of up to 64 nodes (a longer one's registers are temporary memory). Runs the tree
    // flattened into one list of steps when the parse succeeded.
    ExpressionValue Evaluate(dynamic_array<ExpressionValue>* variables) const;
    // Evaluate, answering only whether the value is a bool whose first element is true (what a
    // mask bit holds): it reads those fields where the run left them, without copying the value.
    bool EvaluatesToTrue(dynamic_array<ExpressionValue>* variables) const;
    // The same by walking the tree node by node: slower, kept as the reference the flattened form
    // is checked against.
    ExpressionValue EvaluateTreeWalk(dynamic_array<ExpressionValue>* variables);

    bool IsParsed() const { return m_Parsed; }
    const core::string& GetSource() const { return m_Source; }
    // Whether a type check found a fault while the tree was built.
    bool HasTypeError() const;

private:
    MemLabelIdentifier m_Label;
    core::string m_Source;
    bool m_Parsed;
    ExpressionContext* m_Context;
    // The accepted program's statements (they live in the context), kept here so that an
    // evaluation reaches them in one step; null until a parse succeeds.
    const StatementList* m_Statements;
    // The statements flattened; null until a parse succeeds with at least one statement.
    ExpressionProgram* m_Program;
};
