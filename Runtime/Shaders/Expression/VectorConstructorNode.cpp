#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"

VectorConstructorNode::VectorConstructorNode(ExpressionContext* context, ExpressionBaseType type, uint64_t count, ValueNode* const parameters[4])
    : ValueNode(context, kNodeVectorConstructor, type, count), m_Parameters{}
{
    for (uint64_t i = 0; i < count && i < 4; ++i)
        m_Parameters[i] = parameters[i];
    // Every slot is checked, so a repeated single argument reports once per element.
    for (uint64_t i = 0; i < count && i < 4; ++i)
    {
        const ValueNode* parameter = m_Parameters[i];
        if (parameter->GetBaseType() != kBaseTypeNone && parameter->GetBaseType() != type)
            context->ReportTypeErrorLine("Invalid vector constructor parameter\n");
        if (parameter->GetCount() > 1)
            context->ReportTypeErrorLine("Invalid vector constructor parameter; elementcount > 1\n");
    }
}

// Element 0 of each parameter is copied bit for bit, without conversion. A parameter repeated in
// several slots (the single-argument forms) is evaluated once: evaluating it once per slot would
// make nested constructors cost the count to the power of their depth.
ExpressionValue VectorConstructorNode::Evaluate(ExpressionVariables* variables)
{
    ExpressionValue result;
    result.Clear();
    result.baseType = m_BaseType;
    result.count = m_Count;
    ExpressionValue parameter;
    for (uint64_t i = 0; i < m_Count && i < 4; ++i)
    {
        if (i == 0 || m_Parameters[i] != m_Parameters[i - 1])
            parameter = EvaluateNode(m_Parameters[i], variables);
        PlaceConstructorElement(result, m_BaseType, i, parameter);
    }
    return result;
}
