#include "Runtime/Shaders/Expression/Expression.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionProgram.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionScanner.h"

Expression::Expression(const core::string& source, MemLabelIdentifier label)
    : m_Label(label), m_Source(source), m_Parsed(false), m_Context(nullptr), m_Statements(nullptr), m_Program(nullptr)
{
    void* memory = AllocateMemory(sizeof(ExpressionContext), kDefaultMemoryAlignment, label, kAllocateOptionNone, __FILE__, __LINE__);
    m_Context = new (memory) ExpressionContext(label);
}

Expression::~Expression()
{
    if (m_Program != nullptr)
        DeleteWithLabel(m_Program, m_Label);
    DeleteWithLabel(m_Context, m_Label);
}

bool Expression::Parse(VariableNameTable* names, core::string* errorText)
{
    m_Context->names = names;
    m_Context->errorText = errorText;
    void* scanner = nullptr;
    int result = ExpressionScanOpen(m_Source.data(), m_Source.size(), &scanner);
    if (result != 0)
        m_Context->ReportSyntaxError("memory exhausted");
    else
    {
        result = ExpressionParse(scanner, m_Context);
        // A scanner that ran out of memory ended the text early: whatever the parser made of
        // the rest is void.
        if (ExpressionScanFailed(scanner))
        {
            if (result != 2)
                m_Context->ReportSyntaxError("memory exhausted");
            result = 2;
        }
        ExpressionScanClose(scanner);
    }
    // Both are the caller's and used only while parsing.
    m_Context->names = nullptr;
    m_Context->errorText = nullptr;
    if (result == 0 && m_Context->program != nullptr)
    {
        m_Parsed = true;
        m_Statements = m_Context->program->GetStatements();
        // A later parse of the same text builds its own tree; the program follows it.
        if (m_Program != nullptr)
            DeleteWithLabel(m_Program, m_Label);
        m_Program = nullptr;
        if (m_Statements->last != nullptr)
        {
            void* memory = AllocateMemory(sizeof(ExpressionProgram), kDefaultMemoryAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
            m_Program = new (memory) ExpressionProgram(m_Label, *m_Statements, m_Context->assigns, m_Context->nodes.size());
        }
    }
    return m_Parsed && result == 0;
}

ExpressionBaseType Expression::GetResultType() const
{
    if (m_Statements == nullptr || m_Statements->last == nullptr)
        return kBaseTypeNone;
    const ExpressionBaseType type = m_Statements->last->statement->GetBaseType();
    return type == kBaseTypeNone && m_Program != nullptr ? m_Program->GetFirstRunType() : type;
}

ExpressionValue Expression::Evaluate(dynamic_array<ExpressionValue>* variables) const
{
    if (m_Program == nullptr)
        return ExpressionValue::Empty();
    return m_Program->Evaluate(variables);
}

ExpressionValue Expression::EvaluateTreeWalk(dynamic_array<ExpressionValue>* variables)
{
    if (m_Statements == nullptr || m_Statements->last == nullptr)
        return ExpressionValue::Empty();
    for (const StatementLink* link = m_Statements->first; link != m_Statements->last; link = link->next)
        (void)EvaluateNode(link->statement, variables);
    return EvaluateNode(m_Statements->last->statement, variables);
}

bool Expression::HasTypeError() const
{
    return m_Context->errorFlag;
}
