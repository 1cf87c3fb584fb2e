/*
 * Gives one expression the memory and bookkeeping of its tree: nodes, statement links and lists
 * are cut one after another from growing blocks and released together with the context. A node
 * joins the node list when it is constructed, and the destructor walks that list. A statement list
 * starts in CreateStatementList, grows through AppendStatement and is handed over by AdoptProgram.
 */
#include "Runtime/Shaders/Expression/Internal/ExpressionContext.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"

namespace
{
const size_t kFirstBlockSize = 512;
const size_t kLargestBlockSize = 16384;
}

ExpressionContext::ExpressionContext(MemLabelIdentifier memoryLabel)
    : label(memoryLabel), nodes(memoryLabel), program(nullptr), names(nullptr), errorText(nullptr),
      errorFlag(false), assigns(false), m_Blocks(memoryLabel), m_Cursor(nullptr), m_Limit(nullptr), m_NextBlockSize(kFirstBlockSize)
{
}

// Nodes are destroyed in creation order, each by its own destructor; none frees another.
ExpressionContext::~ExpressionContext()
{
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i] != nullptr)
            nodes[i]->~ExpressionNode();
        nodes[i] = nullptr;
    }
    // The nodes lie inside these blocks, so the blocks can go only after the last destructor has
    // run.
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        FreeMemory(m_Blocks[i], label);
}

void* ExpressionContext::Allocate(size_t size)
{
    size = (size + 15) & ~size_t(15);
    // Before the first block both pointers are null and the room is 0, so the first request opens
    // a block. A tail that is too short is left unused: 40 bytes round up to 48, and with 32 left
    // a new block starts.
    if (size_t(m_Limit - m_Cursor) < size)
    {
        const size_t blockSize = size > m_NextBlockSize ? size : m_NextBlockSize;
        m_Cursor = static_cast<char*>(AllocateMemory(blockSize, kDefaultMemoryAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
        m_Limit = m_Cursor + blockSize;
        m_Blocks.push_back(m_Cursor);
        // Block sizes double from 512 up to 16384; a bigger request gets a block of exactly its
        // rounded size.
        if (m_NextBlockSize < kLargestBlockSize)
            m_NextBlockSize *= 2;
    }
    void* memory = m_Cursor;
    m_Cursor += size;
    return memory;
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

void ExpressionContext::AdoptProgram(StatementList* list)
{
    program = new (Allocate(sizeof(ProgramNode))) ProgramNode(this, list);
}

static StatementLink* NewLink(ExpressionContext* context, ValueNode* statement)
{
    // Allocate runs no constructor, so each field has to be set here.
    StatementLink* link = static_cast<StatementLink*>(context->Allocate(sizeof(StatementLink)));
    link->previous = nullptr;
    link->next = nullptr;
    link->statement = statement;
    return link;
}

StatementList* CreateStatementList(ExpressionContext* context, ValueNode* statement)
{
    StatementList* list = static_cast<StatementList*>(context->Allocate(sizeof(StatementList)));
    list->first = list->last = NewLink(context, statement);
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
