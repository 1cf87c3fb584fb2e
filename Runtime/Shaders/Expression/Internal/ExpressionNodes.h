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

// What a value node is: the tree walk evaluates the leaves (constants, variables and swizzled
// variables) in place, and the flat program is built by kind.
enum ValueNodeKind : uint8_t
{
    kNodeConstant,
    kNodeVariable,
    kNodeSwizzledVariable,
    kNodeSwizzle,
    kNodeCast,
    kNodeUnary,
    kNodeBinary,
    kNodeAssignment,
    kNodeVectorConstructor,
};

class ValueNode : public ExpressionNode
{
public:
    ValueNode(ExpressionContext* context, ValueNodeKind kind, ExpressionBaseType baseType, uint64_t count)
        : ExpressionNode(context), m_BaseType(baseType), m_Kind(kind), m_Count(count) {}

    // Evaluation reads and writes `variables` (which may be null: every variable is then empty),
    // allocates nothing and never fails.
    virtual ExpressionValue Evaluate(ExpressionVariables* variables) = 0;

    ExpressionBaseType GetBaseType() const { return m_BaseType; }
    uint64_t GetCount() const { return m_Count; }
    ValueNodeKind GetKind() const { return m_Kind; }

protected:
    ExpressionBaseType m_BaseType;
    ValueNodeKind m_Kind;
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
    const uint8_t* GetIndices() const { return m_Indices; }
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
        : ValueNode(context, kNodeConstant, literal.baseType, 1), m_Value(literal) {}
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

// The swizzle of an evaluated value into `result` (which is not `v`): bool elements are one byte
// apart, int and float elements (and those of a value of no type) one 32-bit word apart.
inline void SwizzleInto(ExpressionValue& result, const ExpressionValue& v, const uint8_t* indices, uint64_t count)
{
    result.Clear();
    result.baseType = v.baseType;
    result.count = count;
    if (v.baseType == kBaseTypeBool)
        for (uint64_t i = 0; i < count; ++i)
            result.storage[i] = v.storage[indices[i]];
    else
        for (uint64_t i = 0; i < count; ++i)
            result.SetWord(i, v.GetWord(indices[i]));
}
inline ExpressionValue SwizzleValue(const ExpressionValue& v, const uint8_t* indices, uint64_t count)
{
    ExpressionValue result;
    SwizzleInto(result, v, indices, count);
    return result;
}

class SwizzleOpNode : public ValueNode
{
public:
    SwizzleOpNode(ExpressionContext* context, ValueNode* operand, SwizzleNode* swizzle)
        : ValueNode(context, operand->GetKind() == kNodeVariable ? kNodeSwizzledVariable : kNodeSwizzle, operand->GetBaseType(), swizzle->GetCount()),
          m_Operand(operand), m_Swizzle(swizzle) {}
    ExpressionValue Evaluate(ExpressionVariables* variables) override;
    ValueNode* GetOperand() const { return m_Operand; }
    const SwizzleNode* GetSwizzle() const { return m_Swizzle; }

    // The swizzle of an evaluated operand. An operand without a static type gives the node its
    // type when it is first seen.
    ExpressionValue Apply(const ExpressionValue& v)
    {
        NoteOperandType(v.baseType);
        return SwizzleValue(v, m_Swizzle->GetIndices(), m_Swizzle->GetCount());
    }
    void NoteOperandType(ExpressionBaseType type)
    {
        if (m_BaseType == kBaseTypeNone)
        {
            m_BaseType = type;
            m_Count = m_Swizzle->GetCount();
        }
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
        : ValueNode(context, kNodeCast, target, 1), m_Operand(operand) {}
    ExpressionValue Evaluate(ExpressionVariables* variables) override;
    ValueNode* GetOperand() const { return m_Operand; }

private:
    ValueNode* m_Operand;
};

class UnaryOpNode : public ValueNode
{
public:
    UnaryOpNode(ExpressionContext* context, ValueNode* operand, ExpressionOperator op);
    ExpressionValue Evaluate(ExpressionVariables* variables) override;
    ValueNode* GetOperand() const { return m_Operand; }
    ExpressionOperator GetOperator() const { return m_Operator; }

private:
    ValueNode* m_Operand;
    ExpressionOperator m_Operator;
};

// The instances of one binary operator. Each writes its result into its first argument, which
// is neither operand: values built in place are read back element by element, never as a whole
// copy of freshly written bytes.
typedef void (*BinaryInstance)(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue& right, uint64_t count);
typedef void (*ScalarInstance)(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue& right);
struct BinaryInstances
{
    BinaryInstance byPromotedType[4];
    // By the scalars' common base type; null where the general instance must answer.
    ScalarInstance sameTypeScalars[4];
};

class BinaryOpNode : public ValueNode
{
public:
    BinaryOpNode(ExpressionContext* context, ValueNode* left, ValueNode* right, ExpressionOperator op);
    ExpressionValue Evaluate(ExpressionVariables* variables) override;
    ExpressionOperator GetOperator() const { return m_Operator; }
    ValueNode* GetLeft() const { return m_Left; }
    ValueNode* GetRight() const { return m_Right; }
    const BinaryInstances* GetInstances() const { return m_Instances; }

private:
    ValueNode* m_Left;
    ValueNode* m_Right;
    ExpressionOperator m_Operator;
    // The operator's instances by promoted type, chosen once when the node is built.
    const BinaryInstances* m_Instances;
};

class AssignmentNode : public ValueNode
{
public:
    AssignmentNode(ExpressionContext* context, VariableNode* target, ValueNode* value, SwizzleNode* swizzle)
        : ValueNode(context, kNodeAssignment, value->GetBaseType(), swizzle != nullptr ? swizzle->GetCount() : value->GetCount()),
          m_Target(target), m_Value(value), m_Swizzle(swizzle) {}
    ExpressionValue Evaluate(ExpressionVariables* variables) override;
    VariableNode* GetTarget() const { return m_Target; }
    ValueNode* GetValue() const { return m_Value; }
    const SwizzleNode* GetSwizzle() const { return m_Swizzle; }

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
    ValueNode* GetParameter(uint64_t i) const { return m_Parameters[i]; }

private:
    ValueNode* m_Parameters[4];
};

// A node's value, with constants and variables read in place.
inline ExpressionValue EvaluateNode(ValueNode* node, ExpressionVariables* variables)
{
    switch (node->GetKind())
    {
        case kNodeConstant: return static_cast<ConstantNode*>(node)->GetValue();
        case kNodeVariable: return static_cast<VariableNode*>(node)->Read(variables);
        case kNodeSwizzledVariable:
        {
            SwizzleOpNode* swizzle = static_cast<SwizzleOpNode*>(node);
            return swizzle->Apply(static_cast<VariableNode*>(swizzle->GetOperand())->Read(variables));
        }
        default: return node->Evaluate(variables);
    }
}

// The other operations of the nodes on evaluated values, shared by the tree walk and the flat
// program.
ExpressionValue CastValue(ExpressionBaseType target, const ExpressionValue& v);
ExpressionValue UnaryValue(ExpressionOperator op, const ExpressionValue& v);
// Stores `v` in `slot` (null: a scratch value that is not kept), whole or, with a swizzle, element
// by element; gives the stored value.
ExpressionValue AssignValue(ExpressionValue* slot, const ExpressionValue& v, const SwizzleNode* swizzle);
// Element `i` of a constructed vector of `type`: element 0 of the parameter, bit for bit.
inline void PlaceConstructorElement(ExpressionValue& result, ExpressionBaseType type, uint64_t i, const ExpressionValue& parameter)
{
    if (type == kBaseTypeBool)
        result.storage[i] = parameter.storage[0];
    else
        result.SetWord(i, parameter.GetWord(0));
}

// Binary operations on evaluated values, by operator code (logical, comparison, arithmetic).
ExpressionValue EvaluateBinaryOp(ExpressionOperator op, const ExpressionValue& left, const ExpressionValue& right);
// The same in two steps: the operator's instances (any code; unknown ones give no result), then
// the operation on two values, written into `result` (which is neither operand).
const BinaryInstances* ChooseBinaryInstances(ExpressionOperator op);
void ApplyGeneralBinaryInstance(ExpressionValue& result, const BinaryInstances* instances, const ExpressionValue& left, const ExpressionValue& right);
inline void ApplyBinaryInstances(ExpressionValue& result, const BinaryInstances* instances, const ExpressionValue& left, const ExpressionValue& right)
{
    if (left.count == 1 && right.count == 1 && left.baseType == right.baseType && uint32_t(left.baseType) < 4)
    {
        if (const ScalarInstance scalar = instances->sameTypeScalars[left.baseType])
        {
            scalar(result, left, right);
            return;
        }
    }
    ApplyGeneralBinaryInstance(result, instances, left, right);
}
