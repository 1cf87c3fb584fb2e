#pragma once
// An accepted expression's statements as one linear list of steps, built once after parsing and
// run by a single loop. Every node but a constant becomes one step that writes a register of its
// own, in the order the tree walk evaluates the nodes (operands before their operator, statements
// in source order); a binary operator's constant operand is read where the program keeps it, and
// any other constant is a register each run fills first. The registers are the caller's, so
// threads may run one program at once. Each step does what
// its node's evaluation does, through the same value operations (a binary operator's through the
// same operator templates), so a run answers what walking the tree answers and writes the same
// variables, without a virtual call and a returned copy per node.
//
// One component of a variable ('v.y') as a binary operand is read by the operator's step itself.
// Reading it there rather than before the other operand is the same unless that other operand
// assigns, so a left operand is read late only in programs without assignments.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/Expression/ExpressionValue.h"
#include "Runtime/Shaders/Expression/Internal/BinaryOperators.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"

// Each binary operator has a step of its own, so that its same-type scalar case runs inline.
enum ExpressionStepCode : uint8_t
{
    kStepVariable,
    kStepSwizzledVariable,
    kStepSwizzle,
    kStepCast,
    kStepUnary,
    kStepAssignment,
    kStepConstruct,
    kStepOtherBinary,
#define EXPRESSION_STEP_CODE(code, Op, Family) kStep##Op,
    EXPRESSION_BINARY_OPERATORS(EXPRESSION_STEP_CODE)
#undef EXPRESSION_STEP_CODE
    kStepCodeCount,
};

// The bits of a binary step's `components`: which operands are a component of a variable (the
// operand's entry is the variable slot and its index entry the component), and which are a
// constant (the entry indexes the program's operand constants).
enum ExpressionStepOperands : uint8_t
{
    kLeftIsComponent = 1,
    kRightIsComponent = 2,
    kLeftIsConstant = 4,
    kRightIsConstant = 8,
};
inline uint8_t ComponentBit(int side) { return side == 0 ? kLeftIsComponent : kRightIsComponent; }
inline uint8_t ConstantBit(int side) { return side == 0 ? kLeftIsConstant : kRightIsConstant; }

struct ExpressionStep
{
    ExpressionStepCode code;
    // The swizzle's letter count, or the constructed vector's element count.
    uint8_t count;
    // The swizzle's component indices, or a binary step's components (left, right).
    uint8_t indices[4];
    uint8_t components;
    // The cast's or constructor's base type, or the unary operator.
    int32_t value;
    uint32_t result;
    // Operand registers; the variable steps' and the assignment's first entry is a variable slot
    // (kNoSlot for a name without one).
    uint32_t operands[4];
    // The binary operator's instances, or the assignment's swizzle (null for a whole value).
    const void* detail;
};

// One node being flattened: the operand slots filled so far. Operands are flattened before the
// step that reads them, so the steps run in the tree walk's order. The walk keeps its own stack,
// as a text may nest some thousands of levels deep.
struct FlattenFrame
{
    ValueNode* node;
    uint8_t next;
    uint8_t components;
    uint8_t indices[2];
    uint32_t operands[4];
};

struct ConstantRegister
{
    ExpressionValue value;
    uint32_t index;
};

class ExpressionProgram
{
public:
    static const uint32_t kNoSlot = UINT32_MAX;

    // `assigns`: whether any statement may hold an assignment; `nodeCount`: how many nodes the
    // parse built at most (the steps and registers are reserved for that many).
    ExpressionProgram(MemLabelIdentifier label, const StatementList& statements, bool assigns, size_t nodeCount);
    ExpressionProgram(const ExpressionProgram&) = delete;
    ExpressionProgram& operator=(const ExpressionProgram&) = delete;

    // The last statement's value; `variables` as for Expression::Evaluate. The registers of the
    // run are the caller's (on its stack where they fit), so threads may run one program at once.
    ExpressionValue Evaluate(ExpressionVariables* variables) const;
    // Whether the last statement's value is a bool whose first element is true.
    bool EvaluatesToTrue(ExpressionVariables* variables) const;
    // A run in registers the caller supplies: GetRegisterCount() of them, PrepareRegisters fills
    // the constants (every other register is written by its step before any step reads it), and
    // Run answers the last statement's value in them.
    size_t GetRegisterCount() const { return m_RegisterCount; }
    void PrepareRegisters(ExpressionValue* registers) const;
    const ExpressionValue& Run(ExpressionVariables* variables, ExpressionValue* registers) const;
    // The type the last statement's first run gave it, for a last statement whose type is known
    // only then; kBaseTypeNone until such a run (or for any other last statement).
    ExpressionBaseType GetFirstRunType() const { return ExpressionBaseType(m_FirstRunType.load(std::memory_order_relaxed)); }

private:
    uint32_t Flatten(ValueNode* root, dynamic_array<FlattenFrame>& frames);
    ValueNode* NextOperand(FlattenFrame& frame);
    uint32_t Emit(const FlattenFrame& frame);
    uint32_t AddRegister();
    ExpressionStep& AddStep(ExpressionStepCode code);

    dynamic_array<ExpressionStep> m_Steps;
    // What a run's registers start with: each constant's value at its register (the steps write
    // every other register before reading it). Runs write nothing of the program.
    dynamic_array<ConstantRegister> m_Constants;
    // The constants binary steps read in place.
    dynamic_array<ExpressionValue> m_OperandConstants;
    uint32_t m_RegisterCount;
    uint32_t m_Result;
    bool m_Assigns;
    // A last statement that is a swizzle of a value without a static type takes its type from its
    // first evaluation, as the tree walk records it in the node; a run records it here instead,
    // once, so that runs on several threads leave the tree unwritten.
    bool m_TypedByFirstRun;
    mutable std::atomic<int32_t> m_FirstRunType;
};
