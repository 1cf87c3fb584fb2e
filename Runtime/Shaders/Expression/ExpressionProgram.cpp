#include "Runtime/Shaders/Expression/Internal/ExpressionProgram.h"
#include "Runtime/Shaders/Expression/Expression.h"

namespace
{
uint32_t SlotOf(const VariableNode* variable)
{
    return variable->GetSlot() >= 0 ? uint32_t(variable->GetSlot()) : ExpressionProgram::kNoSlot;
}

ExpressionStepCode BinaryStepCode(ExpressionOperator op)
{
    switch (op)
    {
#define EXPRESSION_STEP_CASE(code, Op, Family) case code: return kStep##Op;
        EXPRESSION_BINARY_OPERATORS(EXPRESSION_STEP_CASE)
#undef EXPRESSION_STEP_CASE
        default: return kStepOtherBinary;
    }
}

const ExpressionValue kEmptyValue = ExpressionValue::Empty();

// What a run reads: the registers, the constants binary steps read in place, and the caller's
// variables.
struct RunState
{
    ExpressionValue* registers;
    const ExpressionValue* constants;
    ExpressionValue* slots;
    size_t slotCount;

    const ExpressionValue& Slot(uint32_t slot) const { return slot < slotCount ? slots[slot] : kEmptyValue; }
};

// A binary operand as the operation sees it: a value, its element count and the element read as
// its first. A component of a variable is the variable's element at the component, one element
// long, of the variable's base type: what swizzling it would give.
struct BinaryOperand
{
    const ExpressionValue* value;
    uint64_t count;
    uint64_t index;
};

inline BinaryOperand FetchOperand(const ExpressionStep& step, int side, const RunState& state)
{
    if (step.components & ComponentBit(side))
        return {&state.Slot(step.operands[side]), 1, step.indices[side]};
    const ExpressionValue& value = (step.components & ConstantBit(side)) ? state.constants[step.operands[side]] : state.registers[step.operands[side]];
    return {&value, value.count, 0};
}

// The operand as a whole value, for the general instances.
inline const ExpressionValue& Materialize(const BinaryOperand& operand, const ExpressionStep& step, int side, ExpressionValue& scratch)
{
    if (!(step.components & ComponentBit(side)))
        return *operand.value;
    SwizzleInto(scratch, *operand.value, &step.indices[side], 1);
    return scratch;
}

// Any pairing of operands, by the operator's general instances; out of line, so that the loop
// keeps only the scalar cases.
__attribute__((noinline)) void RunGeneralBinary(ExpressionValue& result, const ExpressionStep& step, const BinaryOperand& left,
    const BinaryOperand& right)
{
    ExpressionValue leftScratch;
    ExpressionValue rightScratch;
    ApplyBinaryInstances(result, static_cast<const BinaryInstances*>(step.detail), Materialize(left, step, 0, leftScratch),
        Materialize(right, step, 1, rightScratch));
}

// The binary operator's instances, with the same-type scalar case of the operator made inline.
template<template<class> class Op, template<class> class Family>
__attribute__((always_inline)) inline void RunBinary(ExpressionValue& result, const ExpressionStep& step, const RunState& state)
{
    using namespace binaryops;
    const BinaryOperand left = FetchOperand(step, 0, state);
    const BinaryOperand right = FetchOperand(step, 1, state);
    if (left.count == 1 && right.count == 1 && left.value->baseType == right.value->baseType)
    {
        switch (left.value->baseType)
        {
            case kBaseTypeBool:
                if constexpr (kHasScalar<Family, BoolElement>)
                    return ApplyScalarElements<Op, Family, BoolElement>(result, *left.value, left.index, *right.value, right.index);
                break;
            case kBaseTypeInt:
                if constexpr (kHasScalar<Family, IntElement>)
                    return ApplyScalarElements<Op, Family, IntElement>(result, *left.value, left.index, *right.value, right.index);
                break;
            case kBaseTypeFloat:
                if constexpr (kHasScalar<Family, FloatElement>)
                    return ApplyScalarElements<Op, Family, FloatElement>(result, *left.value, left.index, *right.value, right.index);
                break;
            default:
                break;
        }
    }
    RunGeneralBinary(result, step, left, right);
}

// A single-letter swizzle of a variable, which a binary step can read itself.
bool IsVariableComponent(const ValueNode* node)
{
    return node->GetKind() == kNodeSwizzledVariable && static_cast<const SwizzleOpNode*>(node)->GetSwizzle()->GetCount() == 1;
}

uint32_t ComponentSlot(const ValueNode* node)
{
    return SlotOf(static_cast<const VariableNode*>(static_cast<const SwizzleOpNode*>(node)->GetOperand()));
}

uint8_t ComponentIndex(const ValueNode* node)
{
    return static_cast<const SwizzleOpNode*>(node)->GetSwizzle()->GetIndex(0);
}

void CopySwizzle(ExpressionStep& step, const SwizzleNode* swizzle)
{
    step.count = uint8_t(swizzle->GetCount());
    for (uint64_t i = 0; i < 4; ++i)
        step.indices[i] = swizzle->GetIndex(i);
}
}

ExpressionProgram::ExpressionProgram(MemLabelIdentifier label, const StatementList& statements, bool assigns, size_t nodeCount)
    : m_Steps(label), m_Constants(label), m_OperandConstants(label), m_RegisterCount(0), m_Result(0), m_Assigns(assigns), m_TypedByFirstRun(false), m_FirstRunType(kBaseTypeNone)
{
    m_Steps.reserve(nodeCount);
    dynamic_array<FlattenFrame> frames(label);
    for (const StatementLink* link = statements.first; link != nullptr; link = link->next)
        m_Result = Flatten(link->statement, frames);
    ValueNode* last = statements.last->statement;
    if ((last->GetKind() == kNodeSwizzle || last->GetKind() == kNodeSwizzledVariable) && last->GetBaseType() == kBaseTypeNone)
        m_TypedByFirstRun = true;
}

uint32_t ExpressionProgram::AddRegister()
{
    return m_RegisterCount++;
}

ExpressionStep& ExpressionProgram::AddStep(ExpressionStepCode code)
{
    ExpressionStep step = {};
    step.code = code;
    step.result = AddRegister();
    m_Steps.push_back(step);
    return m_Steps.back();
}

// The next operand of `frame` that needs flattening, or null when every slot is filled. Slots an
// operator's step reads itself (a variable's component; a constructor parameter repeated from
// the previous slot, which the tree walk evaluates once) are filled here.
ValueNode* ExpressionProgram::NextOperand(FlattenFrame& frame)
{
    ValueNode* node = frame.node;
    switch (node->GetKind())
    {
        case kNodeSwizzle:
            return frame.next++ == 0 ? static_cast<SwizzleOpNode*>(node)->GetOperand() : nullptr;
        case kNodeCast:
            return frame.next++ == 0 ? static_cast<CastNode*>(node)->GetOperand() : nullptr;
        case kNodeUnary:
            return frame.next++ == 0 ? static_cast<UnaryOpNode*>(node)->GetOperand() : nullptr;
        case kNodeAssignment:
            return frame.next++ == 0 ? static_cast<AssignmentNode*>(node)->GetValue() : nullptr;
        case kNodeBinary:
        {
            BinaryOpNode* binary = static_cast<BinaryOpNode*>(node);
            for (; frame.next < 2; ++frame.next)
            {
                const int side = frame.next;
                ValueNode* operand = side == 0 ? binary->GetLeft() : binary->GetRight();
                // A constant is read where the program keeps it, so a run need not copy it into
                // its registers.
                if (operand->GetKind() == kNodeConstant)
                {
                    frame.components |= ConstantBit(side);
                    frame.operands[side] = uint32_t(m_OperandConstants.size());
                    m_OperandConstants.push_back(static_cast<ConstantNode*>(operand)->GetValue());
                    continue;
                }
                // The right operand is read right before the operator in either form.
                if (!IsVariableComponent(operand) || (side == 0 && m_Assigns))
                {
                    ++frame.next;
                    return operand;
                }
                frame.components |= ComponentBit(side);
                frame.operands[side] = ComponentSlot(operand);
                frame.indices[side] = ComponentIndex(operand);
            }
            return nullptr;
        }
        case kNodeVectorConstructor:
        {
            VectorConstructorNode* constructor = static_cast<VectorConstructorNode*>(node);
            const uint64_t count = node->GetCount() < 4 ? node->GetCount() : 4;
            for (; frame.next < count; ++frame.next)
            {
                const uint8_t i = frame.next;
                if (i == 0 || constructor->GetParameter(i) != constructor->GetParameter(i - 1))
                {
                    ++frame.next;
                    return constructor->GetParameter(i);
                }
                frame.operands[i] = frame.operands[i - 1];
            }
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// The step (or constant register) of a node whose operands are all flattened.
uint32_t ExpressionProgram::Emit(const FlattenFrame& frame)
{
    ValueNode* node = frame.node;
    switch (node->GetKind())
    {
        case kNodeConstant:
        {
            const uint32_t constant = AddRegister();
            m_Constants.push_back(ConstantRegister{static_cast<ConstantNode*>(node)->GetValue(), constant});
            return constant;
        }
        case kNodeVariable:
        {
            ExpressionStep& step = AddStep(kStepVariable);
            step.operands[0] = SlotOf(static_cast<VariableNode*>(node));
            return step.result;
        }
        case kNodeSwizzledVariable:
        {
            SwizzleOpNode* swizzle = static_cast<SwizzleOpNode*>(node);
            ExpressionStep& step = AddStep(kStepSwizzledVariable);
            step.operands[0] = SlotOf(static_cast<VariableNode*>(swizzle->GetOperand()));
            CopySwizzle(step, swizzle->GetSwizzle());
            return step.result;
        }
        case kNodeSwizzle:
        {
            ExpressionStep& step = AddStep(kStepSwizzle);
            step.operands[0] = frame.operands[0];
            CopySwizzle(step, static_cast<SwizzleOpNode*>(node)->GetSwizzle());
            return step.result;
        }
        case kNodeCast:
        {
            ExpressionStep& step = AddStep(kStepCast);
            step.operands[0] = frame.operands[0];
            step.value = node->GetBaseType();
            return step.result;
        }
        case kNodeUnary:
        {
            ExpressionStep& step = AddStep(kStepUnary);
            step.operands[0] = frame.operands[0];
            step.value = static_cast<UnaryOpNode*>(node)->GetOperator();
            return step.result;
        }
        case kNodeBinary:
        {
            BinaryOpNode* binary = static_cast<BinaryOpNode*>(node);
            ExpressionStep& step = AddStep(BinaryStepCode(binary->GetOperator()));
            step.components = frame.components;
            step.operands[0] = frame.operands[0];
            step.operands[1] = frame.operands[1];
            step.indices[0] = frame.indices[0];
            step.indices[1] = frame.indices[1];
            step.detail = binary->GetInstances();
            return step.result;
        }
        case kNodeAssignment:
        {
            AssignmentNode* assignment = static_cast<AssignmentNode*>(node);
            ExpressionStep& step = AddStep(kStepAssignment);
            step.operands[0] = SlotOf(assignment->GetTarget());
            step.operands[1] = frame.operands[0];
            step.detail = assignment->GetSwizzle();
            return step.result;
        }
        case kNodeVectorConstructor:
        default:
        {
            ExpressionStep& step = AddStep(kStepConstruct);
            step.count = uint8_t(node->GetCount() < 4 ? node->GetCount() : 4);
            step.value = node->GetBaseType();
            for (uint64_t i = 0; i < 4; ++i)
                step.operands[i] = frame.operands[i];
            return step.result;
        }
    }
}

uint32_t ExpressionProgram::Flatten(ValueNode* root, dynamic_array<FlattenFrame>& frames)
{
    frames.push_back(FlattenFrame{root, 0, 0, {}, {}});
    uint32_t result = 0;
    while (!frames.empty())
    {
        if (ValueNode* operand = NextOperand(frames.back()))
        {
            frames.push_back(FlattenFrame{operand, 0, 0, {}, {}});
            continue;
        }
        result = Emit(frames.back());
        frames.pop_back();
        // The slot the parent asked for last is the one just filled.
        if (!frames.empty())
            frames.back().operands[frames.back().next - 1] = result;
    }
    return result;
}

namespace
{
// Registers of one run: on the stack up to this many (2 KB), in temporary memory beyond.
const size_t kStackRegisters = 64;

// `answer` of the program's run in registers of this call's own.
template<class Answer>
__attribute__((always_inline)) inline auto RunInOwnRegisters(const ExpressionProgram& program, ExpressionVariables* variables, Answer answer)
{
    const size_t count = program.GetRegisterCount();
    if (__builtin_expect(count <= kStackRegisters, 1))
    {
        ExpressionValue registers[kStackRegisters];
        program.PrepareRegisters(registers);
        return answer(program.Run(variables, registers));
    }
    dynamic_array<ExpressionValue> registers(kMemTempAlloc);
    registers.resize_uninitialized(count);
    program.PrepareRegisters(registers.data());
    return answer(program.Run(variables, registers.data()));
}
}

void ExpressionProgram::PrepareRegisters(ExpressionValue* registers) const
{
    for (const ConstantRegister& constant : m_Constants)
        registers[constant.index] = constant.value;
}

ExpressionValue ExpressionProgram::Evaluate(ExpressionVariables* variables) const
{
    return RunInOwnRegisters(*this, variables, [](const ExpressionValue& result) { return result; });
}

bool ExpressionProgram::EvaluatesToTrue(ExpressionVariables* variables) const
{
    return RunInOwnRegisters(*this, variables, [](const ExpressionValue& result) {
        return result.baseType == kBaseTypeBool && result.count != 0 && result.storage[0] != 0;
    });
}

const ExpressionValue& ExpressionProgram::Run(ExpressionVariables* variables, ExpressionValue* const registers) const
{
    ExpressionValue* const slots = variables != nullptr ? variables->data() : nullptr;
    const size_t slotCount = variables != nullptr ? variables->size() : 0;
    const RunState state = {registers, m_OperandConstants.data(), slots, slotCount};
    // Each step ends in a jump of its own to the next step's code, so that the branch predictor
    // learns which step follows which (the common shapes of a program repeat from one expression
    // to the next), where one shared jump would mispredict at every change of step.
    static const void* const kStepCode[] = {
        &&variable, &&swizzledVariable, &&swizzle, &&cast, &&unary, &&assignment, &&construct, &&otherBinary,
#define EXPRESSION_STEP_LABEL(code, Op, Family) &&binary##Op,
        EXPRESSION_BINARY_OPERATORS(EXPRESSION_STEP_LABEL)
#undef EXPRESSION_STEP_LABEL
    };
    static_assert(sizeof(kStepCode) / sizeof(kStepCode[0]) == kStepCodeCount, "one entry per step code, in their order");
    const ExpressionStep* step = m_Steps.data();
    const ExpressionStep* const end = step + m_Steps.size();
#define EXPRESSION_NEXT_STEP() \
    do \
    { \
        if (++step == end) \
            goto done; \
        goto* kStepCode[step->code]; \
    } while (0)
    if (step == end)
        goto done;
    goto* kStepCode[step->code];
variable:
    registers[step->result] = state.Slot(step->operands[0]);
    EXPRESSION_NEXT_STEP();
swizzledVariable:
    SwizzleInto(registers[step->result], state.Slot(step->operands[0]), step->indices, step->count);
    EXPRESSION_NEXT_STEP();
swizzle:
    SwizzleInto(registers[step->result], registers[step->operands[0]], step->indices, step->count);
    EXPRESSION_NEXT_STEP();
cast:
    registers[step->result] = CastValue(ExpressionBaseType(step->value), registers[step->operands[0]]);
    EXPRESSION_NEXT_STEP();
unary:
    registers[step->result] = UnaryValue(ExpressionOperator(step->value), registers[step->operands[0]]);
    EXPRESSION_NEXT_STEP();
otherBinary:
    RunGeneralBinary(registers[step->result], *step, FetchOperand(*step, 0, state), FetchOperand(*step, 1, state));
    EXPRESSION_NEXT_STEP();
#define EXPRESSION_STEP_RUN(code, Op, Family) \
binary##Op: \
    RunBinary<binaryops::Op, binaryops::Family>(registers[step->result], *step, state); \
    EXPRESSION_NEXT_STEP();
    EXPRESSION_BINARY_OPERATORS(EXPRESSION_STEP_RUN)
#undef EXPRESSION_STEP_RUN
assignment:
    registers[step->result] = AssignValue(step->operands[0] < slotCount ? &slots[step->operands[0]] : nullptr, registers[step->operands[1]],
        static_cast<const SwizzleNode*>(step->detail));
    EXPRESSION_NEXT_STEP();
construct:
    {
        ExpressionValue& out = registers[step->result];
        const ExpressionBaseType type = ExpressionBaseType(step->value);
        out.Clear();
        out.baseType = type;
        out.count = step->count;
        for (uint64_t i = 0; i < step->count; ++i)
            PlaceConstructorElement(out, type, i, registers[step->operands[i]]);
    }
    EXPRESSION_NEXT_STEP();
#undef EXPRESSION_NEXT_STEP
done:
    const ExpressionValue& result = registers[m_Result];
    if (m_TypedByFirstRun && result.baseType != kBaseTypeNone)
    {
        int32_t none = kBaseTypeNone;
        m_FirstRunType.compare_exchange_strong(none, result.baseType, std::memory_order_relaxed);
    }
    return result;
}

// Beside the run it asks for, so that a mask's question of every expression at every bind
// reaches the steps in one call.
bool Expression::EvaluatesToTrue(dynamic_array<ExpressionValue>* variables) const
{
    return m_Program != nullptr && m_Program->EvaluatesToTrue(variables);
}
