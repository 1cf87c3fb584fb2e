#pragma once
// The parse state and node arena of one expression. Every node built while parsing registers
// itself in the node list, which owns it: the context frees the whole tree at once.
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
void ReleaseStatementList(StatementList* list, MemLabelIdentifier label);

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

    void RegisterNode(ExpressionNode* node);
    void RegisterStatementList(StatementList* list);
    // The program node built over `list` takes it over from the context.
    void AdoptProgram(StatementList* list);

    MemLabelIdentifier label;
    dynamic_array<ExpressionNode*> nodes;
    ProgramNode* program;
    VariableNameTable* names;
    core::string* errorText;
    bool errorFlag;
    // Lists that no program node owns yet.
    dynamic_array<StatementList*> pendingLists;
};
