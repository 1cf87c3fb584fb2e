#pragma once
// The nodes of an expression tree. Each node works out its static type (base type and element
// count) when it is built; variables and whatever is built only from them stay untyped
// (kBaseTypeNone, 0) until evaluation. Nodes belong to their context's node list and never free
// the nodes they point to.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/Expression/ExpressionValue.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionContext.h"

typedef dynamic_array<ExpressionValue> ExpressionVariables;

class ExpressionNode
{
public:
    explicit ExpressionNode(ExpressionContext* context);
    virtual ~ExpressionNode() {}
    ExpressionNode(const ExpressionNode&) = delete;
    ExpressionNode& operator=(const ExpressionNode&) = delete;

    ExpressionContext* GetContext() const { return m_Context; }

private:
    ExpressionContext* m_Context;
};

// The leaves that a parent evaluates itself, without the virtual call (the commonest operands).
enum ValueNodeLeaf : uint8_t
{
    kLeafNone,
    kLeafConstant,
    kLeafVariable,
    kLeafSwizzledVariable,
};

class ValueNode : public ExpressionNode
{
public:
    ValueNode(ExpressionContext* context, ExpressionBaseType baseType, uint64_t count, ValueNodeLeaf leaf = kLeafNone)
        : ExpressionNode(context), m_BaseType(baseType), m_Leaf(leaf), m_Count(count) {}

    // Evaluation reads and writes `variables` (which may be null: every variable is then empty),
    // allocates nothing and never fails.
    virtual ExpressionValue Evaluate(ExpressionVariables* variables) = 0;

    ExpressionBaseType GetBaseType() const { return m_BaseType; }
    uint64_t GetCount() const { return m_Count; }
    ValueNodeLeaf GetLeaf() const { return m_Leaf; }

protected:
    ExpressionBaseType m_BaseType;
    ValueNodeLeaf m_Leaf;
    uint64_t m_Count;
};

// The root, over the statement list (which lives in the context's arena).
class ProgramNode : public ExpressionNode
{
public:
    ProgramNode(ExpressionContext* context, StatementList* statements) : ExpressionNode(context), m_Statements(statements) {}
    const StatementList* GetStatements() const { return m_Statements; }

private:
    StatementList* m_Statements;
};

// Component indices 0 to 3 for the letters x, y, z, w.
class SwizzleNode : public ExpressionNode
{
public:
    SwizzleNode(ExpressionContext* context, const char* letters);
    uint8_t GetIndex(uint64_t i) const { return m_Indices[i]; }
    uint64_t GetCount() const { return m_Count; }
    uint64_t GetHighestIndex() const { return m_HighestIndex; }

private:
    uint8_t m_Indices[5];
    uint64_t m_Count;
    uint64_t m_HighestIndex;
};

class ConstantNode : public ValueNode
{
public:
    ConstantNode(ExpressionContext* context, const ExpressionValue& literal)
        : ValueNode(context, literal.baseType, 1, kLeafConstant), m_Value(literal) {}
    ExpressionValue Evaluate(ExpressionVariables*) override { return m_Value; }
    const ExpressionValue& GetValue() const { return m_Value; }

private:
    ExpressionValue m_Value;
};

class VariableNode : public ValueNode
{
public:
    VariableNode(ExpressionContext* context, const char* name);
    ExpressionValue Evaluate(ExpressionVariables* variables) override { return Read(variables); }
    int32_t GetSlot() const { return m_Slot; }
    // The variable's value in `variables`, or null when the array has no such slot.
    ExpressionValue* Find(ExpressionVariables* variables) const
    {
        if (variables == nullptr || m_Slot < 0 || size_t(m_Slot) >= variables->size())
            return nullptr;
        return &(*variables)[size_t(m_Slot)];
    }
    ExpressionValue Read(ExpressionVariables* variables) const
    {
        const ExpressionValue* value = Find(variables);
        return value != nullptr ? *value : ExpressionValue::Empty();
    }

private:
    core::string m_Name;
    int32_t m_Slot;
};

class SwizzleOpNode : public ValueNode
{
public:
    SwizzleOpNode(ExpressionContext* context, ValueNode* operand, SwizzleNode* swizzle)
        : ValueNode(context, operand->GetBaseType(), swizzle->GetCount(), operand->GetLeaf() == kLeafVariable ? kLeafSwizzledVariable : kLeafNone),
          m_Operand(operand), m_Swizzle(swizzle) {}
    ExpressionValue Evaluate(ExpressionVariables* variables) override;
    ValueNode* GetOperand() const { return m_Operand; }

    // The swizzle of an evaluated operand. An operand without a static type gives the node its
    // type when it is first seen.
    ExpressionValue Apply(const ExpressionValue& v)
    {
        const uint64_t count = m_Swizzle->GetCount();
        if (m_BaseType == kBaseTypeNone)
        {
            m_BaseType = v.baseType;
            m_Count = count;
        }
        ExpressionValue result;
        result.Clear();
        result.baseType = v.baseType;
        result.count = count;
        // Bool elements are one byte apart, int and float elements one 32-bit word apart.
        if (v.baseType == kBaseTypeBool)
            for (uint64_t i = 0; i < count; ++i)
                result.storage[i] = v.storage[m_Swizzle->GetIndex(i)];
        else
            for (uint64_t i = 0; i < count; ++i)
                result.SetWord(i, v.GetWord(m_Swizzle->GetIndex(i)));
        return result;
    }

private:
    ValueNode* m_Operand;
    SwizzleNode* m_Swizzle;
};

// One class for the three casts: the target base type is the node's own.
class CastNode : public ValueNode
{
public:
    CastNode(ExpressionContext* context, ExpressionBaseType target, ValueNode* operand)
        : ValueNode(context, target, 1), m_Operand(operand) {}
    ExpressionValue Evaluate(ExpressionVariables* variables) override;

private:
    ValueNode* m_Operand;
};

class UnaryOpNode : public ValueNode
{
public:
    UnaryOpNode(ExpressionContext* context, ValueNode* operand, ExpressionOperator op);
    ExpressionValue Evaluate(ExpressionVariables* variables) override;

private:
    ValueNode* m_Operand;
    ExpressionOperator m_Operator;
};

class BinaryOpNode : public ValueNode
{
public:
    BinaryOpNode(ExpressionContext* context, ValueNode* left, ValueNode* right, ExpressionOperator op);
    ExpressionValue Evaluate(ExpressionVariables* variables) override;
    ExpressionOperator GetOperator() const { return m_Operator; }

private:
    ValueNode* m_Left;
    ValueNode* m_Right;
    ExpressionOperator m_Operator;
    // The operator's instances by promoted type, chosen once when the node is built.
    const void* m_Instances;
};

class AssignmentNode : public ValueNode
{
public:
    AssignmentNode(ExpressionContext* context, VariableNode* target, ValueNode* value, SwizzleNode* swizzle)
        : ValueNode(context, value->GetBaseType(), swizzle != nullptr ? swizzle->GetCount() : value->GetCount()),
          m_Target(target), m_Value(value), m_Swizzle(swizzle) {}
    ExpressionValue Evaluate(ExpressionVariables* variables) override;

private:
    VariableNode* m_Target;
    ValueNode* m_Value;
    SwizzleNode* m_Swizzle;
};

class VectorConstructorNode : public ValueNode
{
public:
    // Slots beyond `count` are null; the single-argument forms repeat one node in every slot.
    VectorConstructorNode(ExpressionContext* context, ExpressionBaseType type, uint64_t count, ValueNode* const parameters[4]);
    ExpressionValue Evaluate(ExpressionVariables* variables) override;

private:
    ValueNode* m_Parameters[4];
};

// A node's value, with constants and variables read in place.
inline ExpressionValue EvaluateNode(ValueNode* node, ExpressionVariables* variables)
{
    switch (node->GetLeaf())
    {
        case kLeafConstant: return static_cast<ConstantNode*>(node)->GetValue();
        case kLeafVariable: return static_cast<VariableNode*>(node)->Read(variables);
        case kLeafSwizzledVariable:
        {
            SwizzleOpNode* swizzle = static_cast<SwizzleOpNode*>(node);
            return swizzle->Apply(static_cast<VariableNode*>(swizzle->GetOperand())->Read(variables));
        }
        default: return node->Evaluate(variables);
    }
}

// Binary operations on evaluated values, by operator code (logical, comparison, arithmetic).
ExpressionValue EvaluateBinaryOp(ExpressionOperator op, const ExpressionValue& left, const ExpressionValue& right);
// The same in two steps: the operator's instances (any code; unknown ones give no result), then
// the operation on two values.
const void* ChooseBinaryInstances(ExpressionOperator op);
ExpressionValue ApplyBinaryInstances(const void* instances, const ExpressionValue& left, const ExpressionValue& right);
