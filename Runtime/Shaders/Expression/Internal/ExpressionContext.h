#pragma once
// The parse state and node arena of one expression. Every node built while parsing registers
// itself in the node list, which owns it: the context frees the whole tree at once. Nodes and
// statement lists are carved from blocks under the context's label, so that one expression's
// tree sits in a few cache lines where evaluation walks it.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionGrammarSupport.h"

class ExpressionNode;
class ProgramNode;
class VariableNameTable;

// A doubly linked list of the program's statements in source order.
struct StatementLink
{
    StatementLink* previous;
    StatementLink* next;
    ValueNode* statement;
};
struct StatementList
{
    StatementLink* first;
    StatementLink* last;
};

struct ExpressionContext
{
    explicit ExpressionContext(MemLabelIdentifier memoryLabel);
    ~ExpressionContext();
    ExpressionContext(const ExpressionContext&) = delete;
    ExpressionContext& operator=(const ExpressionContext&) = delete;

    // A syntax message of the parser: appended with a newline when there is an error text.
    void ReportSyntaxError(const char* message);
    // A type message of a node builder: sets the error flag; appended with a newline.
    void ReportTypeError(const char* message);
    // The vector constructor's messages, which carry their own newline.
    void ReportTypeErrorLine(const char* line);

    // 16-byte aligned memory that lives as long as the context; never null.
    void* Allocate(size_t size);
    void RegisterNode(ExpressionNode* node);
    // Builds the program node over the finished statement list.
    void AdoptProgram(StatementList* list);

    MemLabelIdentifier label;
    dynamic_array<ExpressionNode*> nodes;
    ProgramNode* program;
    VariableNameTable* names;
    core::string* errorText;
    bool errorFlag;
    // Whether an assignment node was built: only then can reading a variable late change a value.
    bool assigns;

private:
    // The arena: every block is freed with the context, so a statement list that a failed parse
    // left without its program node goes with it.
    dynamic_array<void*> m_Blocks;
    char* m_Cursor;
    char* m_Limit;
    size_t m_NextBlockSize;
};
