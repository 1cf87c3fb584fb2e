/*
 * Builds the nodes of an expression tree and computes their values. The New functions place each
 * node in the context's memory, and the constructors work out a static type and element count from
 * operands that already exist, reporting type errors on the way. Evaluation goes from a node down
 * to its operands and combines their values on the way back. CastValue, UnaryValue and AssignValue
 * hold the rules apart from the nodes, so that the tree walk and the flattened program's steps
 * share them.
 */
#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"
#include <cmath>
#include <utility>
#include "Runtime/Shaders/Expression/VariableNameTable.h"

namespace
{
template<class T, class... Args>
T* NewNode(ExpressionContext* context, Args&&... args)
{
    // The context destroys the node and frees its memory, so a node must never be deleted on its
    // own.
    return new (context->Allocate(sizeof(T))) T(context, std::forward<Args>(args)...);
}

// Bool elements are one byte apart, int and float elements one 32-bit word apart, in every
// value: swizzles, swizzled assignments and constructors move elements at that spacing.
void CopyElement(ExpressionValue& to, uint64_t toIndex, const ExpressionValue& from, uint64_t fromIndex, ExpressionBaseType type)
{
    if (type == kBaseTypeBool)
        to.storage[toIndex] = from.storage[fromIndex];
    else
        to.SetWord(toIndex, from.GetWord(fromIndex));
}

ExpressionValue TypedValue(ExpressionBaseType type, uint64_t count)
{
    ExpressionValue value;
    value.Clear();
    value.baseType = type;
    value.count = count;
    return value;
}

// Truncation toward zero; NaN and values outside the int32 range give the smallest int32, where
// a plain conversion would be undefined.
int32_t FloatToInt(float value)
{
    // Written as a negated range test because comparisons with NaN are false, which sends NaN to
    // the fallback too. The upper bound is exclusive: 2147483648 is one past the largest int32,
    // while -2147483648 still fits.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    return int32_t(value);
}
}

ExpressionNode::ExpressionNode(ExpressionContext* context) : m_Context(context)
{
    // Operands are constructed before the node that takes them, so they come earlier in the
    // context's list and are destroyed first.
    context->RegisterNode(this);
}

SwizzleNode::SwizzleNode(ExpressionContext* context, const char* letters)
    : ExpressionNode(context), m_Indices{}, m_Count(0), m_HighestIndex(0)
{
    // Reads at most four letters and takes anything but x, y and z as index 3. For "zx" the
    // indices are 2 and 0, the count is 2 and the highest index is 2, from which AssignValue sizes
    // its slot.
    for (; m_Count < 4 && letters[m_Count] != '\0'; ++m_Count)
    {
        const char letter = letters[m_Count];
        const uint8_t index = letter == 'x' ? 0 : letter == 'y' ? 1 : letter == 'z' ? 2 : 3;
        m_Indices[m_Count] = index;
        if (index > m_HighestIndex)
            m_HighestIndex = index;
    }
}

VariableNode::VariableNode(ExpressionContext* context, const char* name)
    : ValueNode(context, kNodeVariable, kBaseTypeNone, 0), m_Name(name, kMemString), m_Slot(-1)
{
    // Without a name table the slot stays -1, which the flattened program turns into its no-slot
    // mark, so the variable reads as the empty value there.
    if (context->names != nullptr)
        m_Slot = context->names->FindOrAdd(m_Name);
}

ExpressionValue SwizzleOpNode::Evaluate(ExpressionVariables* variables)
{
    return Apply(EvaluateNode(m_Operand, variables));
}

ExpressionValue CastNode::Evaluate(ExpressionVariables* variables)
{
    return CastValue(m_BaseType, EvaluateNode(m_Operand, variables));
}

ExpressionValue CastValue(ExpressionBaseType target, const ExpressionValue& v)
{
    // The result has one element whatever the operand's count: casting the ints (3, 4) to float
    // gives 3.0 alone. An operand without a base type matches no branch below and leaves the
    // cleared value, still under the target type.
    ExpressionValue result = TypedValue(target, 1);
    switch (target)
    {
        case kBaseTypeBool:
            // A float is true when it differs from zero, so 0.5 and NaN give true and -0.0 gives
            // false.
            if (v.baseType == kBaseTypeBool) result.SetBool(0, v.GetBool(0));
            else if (v.baseType == kBaseTypeInt) result.SetBool(0, v.GetInt(0) != 0);
            else if (v.baseType == kBaseTypeFloat) result.SetBool(0, v.GetFloat(0) != 0.0f);
            break;
        case kBaseTypeInt:
            if (v.baseType == kBaseTypeBool) result.SetInt(0, v.GetBool(0) ? 1 : 0);
            else if (v.baseType == kBaseTypeInt) result.SetInt(0, v.GetInt(0));
            else if (v.baseType == kBaseTypeFloat) result.SetInt(0, FloatToInt(v.GetFloat(0)));
            break;
        case kBaseTypeFloat:
            if (v.baseType == kBaseTypeBool) result.SetFloat(0, v.GetBool(0) ? 1.0f : 0.0f);
            else if (v.baseType == kBaseTypeInt) result.SetFloat(0, float(v.GetInt(0)));
            else if (v.baseType == kBaseTypeFloat) result.SetFloat(0, v.GetFloat(0));
            break;
        default:
            break;
    }
    return result;
}

UnaryOpNode::UnaryOpNode(ExpressionContext* context, ValueNode* operand, ExpressionOperator op)
    : ValueNode(context, kNodeUnary, op == kExpressionOpNot ? kBaseTypeBool : operand->GetBaseType(), operand->GetCount()),
      m_Operand(operand), m_Operator(op)
{
}

ExpressionValue UnaryOpNode::Evaluate(ExpressionVariables* variables)
{
    return UnaryValue(m_Operator, EvaluateNode(m_Operand, variables));
}

ExpressionValue UnaryValue(ExpressionOperator op, const ExpressionValue& v)
{
    const uint64_t n = v.StoredCount();
    if (op == kExpressionOpNot && IsExpressionValueType(v.baseType))
    {
        ExpressionValue result = TypedValue(kBaseTypeBool, v.count);
        for (uint64_t i = 0; i < n; ++i)
        {
            // The flip touches the lowest bit only, so it relies on a bool byte holding exactly 0
            // or 1.
            if (v.baseType == kBaseTypeBool) result.storage[i] = uint8_t(v.storage[i] ^ 1);
            else if (v.baseType == kBaseTypeInt) result.SetBool(i, v.GetInt(i) == 0);
            else result.SetBool(i, v.GetFloat(i) == 0.0f);
        }
        return result;
    }
    if (op == kExpressionOpNeg && (v.baseType == kBaseTypeInt || v.baseType == kBaseTypeFloat))
    {
        ExpressionValue result = TypedValue(v.baseType, v.count);
        for (uint64_t i = 0; i < n; ++i)
        {
            // Two's-complement wrap for ints (the smallest stays itself); a sign flip for floats.
            if (v.baseType == kBaseTypeInt) result.SetWord(i, 0u - v.GetWord(i));
            else result.SetWord(i, v.GetWord(i) ^ 0x80000000u);
        }
        return result;
    }
    // Reached by a negated bool or a value without a type, which come back unchanged.
    return v;
}

BinaryOpNode::BinaryOpNode(ExpressionContext* context, ValueNode* left, ValueNode* right, ExpressionOperator op)
    : ValueNode(context, kNodeBinary, kBaseTypeNone, 0), m_Left(left), m_Right(right), m_Operator(op), m_Instances(ChooseBinaryInstances(op))
{
    const ExpressionBaseType leftType = left->GetBaseType();
    const ExpressionBaseType rightType = right->GetBaseType();
    // A type is unknown for a variable, whose type is found only at run time; the other side then
    // decides and no mismatch is reported. For '1 + 2.5' both are known, so the error line is
    // added and int, the left type, is chosen.
    const ExpressionBaseType chosen = leftType != kBaseTypeNone ? leftType : rightType;
    if (leftType != kBaseTypeNone && rightType != kBaseTypeNone && leftType != rightType)
        context->ReportTypeError("Mismatching base types for binary op");
    const uint64_t count = left->GetCount() > right->GetCount() ? left->GetCount() : right->GetCount();
    if (op >= kExpressionOpPlus && op <= kExpressionOpDiv)
        m_BaseType = chosen;
    else if (op >= kExpressionOpEquals && op <= kExpressionOpGreaterEqual)
        m_BaseType = kBaseTypeBool;
    else if (op == kExpressionOpAnd || op == kExpressionOpOr)
    {
        // Only the chosen type is tested. With a bool on the left and an int on the right, the
        // mismatch above is the one error; the other way round both lines are added.
        if (chosen != kBaseTypeNone && chosen != kBaseTypeBool)
            context->ReportTypeError("Bin op AND requires boolean inputs");
        m_BaseType = kBaseTypeBool;
    }
    m_Count = count;
}

ExpressionValue BinaryOpNode::Evaluate(ExpressionVariables* variables)
{
    // The left side runs to its end before the right one, so an assignment inside it is seen by
    // the right operand.
    const ExpressionValue left = EvaluateNode(m_Left, variables);
    const ExpressionValue right = EvaluateNode(m_Right, variables);
    ExpressionValue result;
    ApplyBinaryInstances(result, m_Instances, left, right);
    return result;
}

ExpressionValue AssignmentNode::Evaluate(ExpressionVariables* variables)
{
    // The value is computed into a copy before the slot is touched, so 'a.xy = a.yx' reads both
    // old elements and swaps them.
    const ExpressionValue v = EvaluateNode(m_Value, variables);
    return AssignValue(m_Target->Find(variables), v, m_Swizzle);
}

// Gives back the whole variable after the assignment, not just the elements written. The value
// must not be the slot itself, because the slot may be cleared before the elements are copied.
ExpressionValue AssignValue(ExpressionValue* slot, const ExpressionValue& v, const SwizzleNode* swizzle)
{
    // A slot the caller's array does not hold is assigned in a scratch value and not kept.
    ExpressionValue scratch = ExpressionValue::Empty();
    ExpressionValue& s = slot != nullptr ? *slot : scratch;
    if (swizzle == nullptr)
    {
        // A plain assignment replaces type and count as well, unlike the swizzled one below.
        s = v;
        return s;
    }
    // A typed slot keeps its base type; a slot too short for the swizzle starts over from zero.
    if (s.baseType == kBaseTypeNone)
        s.baseType = v.baseType;
    // Writing .z to a slot of two elements: the highest index 2 is not below the count 2, so the
    // slot becomes three elements long and its old x and y are lost.
    if (s.count <= swizzle->GetHighestIndex())
    {
        s.Clear();
        s.count = swizzle->GetHighestIndex() + 1;
    }
    // Elements are written in letter order, so with a repeated letter the last one stays: (1, 2)
    // assigned through .xx leaves 2 in x.
    for (uint64_t i = 0; i < swizzle->GetCount(); ++i)
        CopyElement(s, swizzle->GetIndex(i), v, i, s.baseType);
    return s;
}

ValueNode* NewBoolConstant(ExpressionContext* context, bool value)
{
    ExpressionValue literal = TypedValue(kBaseTypeBool, 1);
    literal.SetBool(0, value);
    return NewNode<ConstantNode>(context, literal);
}

ValueNode* NewIntConstant(ExpressionContext* context, int32_t value)
{
    ExpressionValue literal = TypedValue(kBaseTypeInt, 1);
    literal.SetInt(0, value);
    return NewNode<ConstantNode>(context, literal);
}

ValueNode* NewFloatConstant(ExpressionContext* context, float value)
{
    ExpressionValue literal = TypedValue(kBaseTypeFloat, 1);
    literal.SetFloat(0, value);
    return NewNode<ConstantNode>(context, literal);
}

VariableNode* NewVariableNode(ExpressionContext* context, const char* name) { return NewNode<VariableNode>(context, name); }
SwizzleNode* NewSwizzleNode(ExpressionContext* context, const char* letters) { return NewNode<SwizzleNode>(context, letters); }

ValueNode* NewSwizzleOpNode(ExpressionContext* context, ValueNode* operand, SwizzleNode* swizzle)
{
    return NewNode<SwizzleOpNode>(context, operand, swizzle);
}

ValueNode* NewCastNode(ExpressionContext* context, ExpressionBaseType target, ValueNode* operand)
{
    return NewNode<CastNode>(context, target, operand);
}

ValueNode* NewUnaryOpNode(ExpressionContext* context, ValueNode* operand, ExpressionOperator op)
{
    return NewNode<UnaryOpNode>(context, operand, op);
}

ValueNode* NewBinaryOpNode(ExpressionContext* context, ValueNode* left, ValueNode* right, ExpressionOperator op)
{
    return NewNode<BinaryOpNode>(context, left, right, op);
}

ValueNode* NewAssignmentNode(ExpressionContext* context, VariableNode* target, ValueNode* value, SwizzleNode* swizzle)
{
    // Noted for the whole program, because an assignment in a right operand can change a variable
    // the left one reads, as in 'a.x + (a.x = 2)'. The flattening must then fetch a left component
    // before the right side runs.
    context->assigns = true;
    return NewNode<AssignmentNode>(context, target, value, swizzle);
}

ValueNode* NewVectorConstructor(ExpressionContext* context, ExpressionBaseType type, uint64_t count,
    ValueNode* p0, ValueNode* p1, ValueNode* p2, ValueNode* p3)
{
    // One node may fill neighbouring places; it is then evaluated once and its value serves each
    // of them.
    ValueNode* const parameters[4] = {p0, p1, p2, p3};
    return NewNode<VectorConstructorNode>(context, type, count, parameters);
}
