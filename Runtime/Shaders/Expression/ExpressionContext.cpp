#include "Runtime/Shaders/Expression/Internal/ExpressionContext.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"

ExpressionContext::ExpressionContext(MemLabelIdentifier memoryLabel)
    : label(memoryLabel), nodes(memoryLabel), program(nullptr), names(nullptr), errorText(nullptr),
      errorFlag(false), pendingLists(memoryLabel)
{
}

// Nodes are released in creation order, each by its own destructor; none frees another.
ExpressionContext::~ExpressionContext()
{
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        ExpressionNode* node = nodes[i];
        if (node == nullptr)
            continue;
        node->~ExpressionNode();
        FreeMemory(node, label);
        nodes[i] = nullptr;
    }
    for (size_t i = 0; i < pendingLists.size(); ++i)
        ReleaseStatementList(pendingLists[i], label);
}

void ExpressionContext::ReportSyntaxError(const char* message)
{
    if (errorText == nullptr)
        return;
    errorText->append(message);
    errorText->append("\n");
}

void ExpressionContext::ReportTypeError(const char* message)
{
    errorFlag = true;
    ReportSyntaxError(message);
}

void ExpressionContext::ReportTypeErrorLine(const char* line)
{
    errorFlag = true;
    if (errorText != nullptr)
        errorText->append(line);
}

void ExpressionContext::RegisterNode(ExpressionNode* node)
{
    nodes.push_back(node);
}

void ExpressionContext::RegisterStatementList(StatementList* list)
{
    pendingLists.push_back(list);
}

void ExpressionContext::AdoptProgram(StatementList* list)
{
    for (size_t i = 0; i < pendingLists.size(); ++i)
    {
        if (pendingLists[i] != list)
            continue;
        pendingLists[i] = pendingLists.back();
        pendingLists.pop_back();
        break;
    }
    void* memory = AllocateMemory(sizeof(ProgramNode), kDefaultMemoryAlignment, label, kAllocateOptionNone, __FILE__, __LINE__);
    program = new (memory) ProgramNode(this, list);
}

void ReleaseStatementList(StatementList* list, MemLabelIdentifier label)
{
    if (list == nullptr)
        return;
    for (StatementLink* link = list->first; link != nullptr;)
    {
        StatementLink* next = link->next;
        FreeMemory(link, label);
        link = next;
    }
    FreeMemory(list, label);
}

static StatementLink* NewLink(ExpressionContext* context, ValueNode* statement)
{
    StatementLink* link = static_cast<StatementLink*>(AllocateMemory(sizeof(StatementLink), kDefaultMemoryAlignment,
        context->label, kAllocateOptionNone, __FILE__, __LINE__));
    link->previous = nullptr;
    link->next = nullptr;
    link->statement = statement;
    return link;
}

StatementList* CreateStatementList(ExpressionContext* context, ValueNode* statement)
{
    StatementList* list = static_cast<StatementList*>(AllocateMemory(sizeof(StatementList), kDefaultMemoryAlignment,
        context->label, kAllocateOptionNone, __FILE__, __LINE__));
    list->first = list->last = NewLink(context, statement);
    context->RegisterStatementList(list);
    return list;
}

StatementList* AppendStatement(ExpressionContext* context, StatementList* list, ValueNode* statement)
{
    StatementLink* link = NewLink(context, statement);
    link->previous = list->last;
    list->last->next = link;
    list->last = link;
    return list;
}
