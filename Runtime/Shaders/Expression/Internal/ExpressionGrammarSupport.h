#pragma once
// What the generated parser and scanner see of the expression tree: the sizes of the token
// fields, the operator codes and the node builders their rule actions call.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "Runtime/Shaders/Expression/ExpressionValue.h"

class ValueNode;
class SwizzleNode;
class VariableNode;
struct StatementList;
struct ExpressionContext;

// An identifier token holds at most kExpressionIdentifierField - 1 bytes and its terminator:
// the scanner refuses longer names rather than cut them, since two cut names could be one.
const size_t kExpressionIdentifierField = 128;
// Up to four swizzle letters and a terminator.
const size_t kExpressionSwizzleField = 5;

// Operator codes, in the order of the operator tokens.
enum ExpressionOperator : int32_t
{
    kExpressionOpAnd = 0,
    kExpressionOpOr = 1,
    kExpressionOpEquals = 2,
    kExpressionOpNotEquals = 3,
    kExpressionOpLess = 4,
    kExpressionOpLessEqual = 5,
    kExpressionOpGreater = 6,
    kExpressionOpGreaterEqual = 7,
    kExpressionOpNot = 8,
    kExpressionOpNeg = 9,
    kExpressionOpPlus = 10,
    kExpressionOpMinus = 11,
    kExpressionOpMul = 12,
    kExpressionOpDiv = 13,
};

// Node builders of the rule actions. Each node is allocated under the context's label and
// registered in its node list, so that nodes of a failed parse are released with the context.
ValueNode* NewBoolConstant(ExpressionContext* context, bool value);
ValueNode* NewIntConstant(ExpressionContext* context, int32_t value);
ValueNode* NewFloatConstant(ExpressionContext* context, float value);
VariableNode* NewVariableNode(ExpressionContext* context, const char* name);
SwizzleNode* NewSwizzleNode(ExpressionContext* context, const char* letters);
ValueNode* NewSwizzleOpNode(ExpressionContext* context, ValueNode* operand, SwizzleNode* swizzle);
ValueNode* NewCastNode(ExpressionContext* context, ExpressionBaseType target, ValueNode* operand);
ValueNode* NewUnaryOpNode(ExpressionContext* context, ValueNode* operand, ExpressionOperator op);
ValueNode* NewBinaryOpNode(ExpressionContext* context, ValueNode* left, ValueNode* right, ExpressionOperator op);
ValueNode* NewAssignmentNode(ExpressionContext* context, VariableNode* target, ValueNode* value, SwizzleNode* swizzle);
ValueNode* NewVectorConstructor(ExpressionContext* context, ExpressionBaseType type, uint64_t count,
    ValueNode* p0, ValueNode* p1, ValueNode* p2, ValueNode* p3);

// Statement lists. A new list is held by the context until a program node adopts it, so that a
// parse failing before the program exists still releases it.
StatementList* CreateStatementList(ExpressionContext* context, ValueNode* statement);
StatementList* AppendStatement(ExpressionContext* context, StatementList* list, ValueNode* statement);

// The parser's diagnostics (its ambiguity report) go to the console.
void ExpressionGrammarPrint(FILE* ignored, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Parses the scanner's whole text into the context: 0 accepted, 1 rejected (syntax error or
// ambiguity), 2 out of memory (parser stack or scanner).
int ExpressionParse(void* scanner, ExpressionContext* context);
// The number of states of the parser's automaton, as the parser generator built it from the rules.
int ExpressionParserStateCount();
