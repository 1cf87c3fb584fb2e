// The two-operand operations: logical and comparison operators always give bools, arithmetic
// gives the promoted type. Each operation instance has one element loop per pairing of operand
// base types, so no type is tested per element.
#include <cstdint>
#include <type_traits>
#include "Runtime/Shaders/Expression/Internal/BinaryOperators.h"
#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"

using namespace binaryops;

namespace
{
// A shorter operand repeats its last element; a left operand without elements makes no step.
// A right operand without elements stays on its first storage element.
template<template<class> class Op, class T, class Left, class Right>
void Walk(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue& right, uint64_t n)
{
    const uint64_t leftCount = left.StoredCount();
    const uint64_t rightCount = right.StoredCount();
    if (leftCount == 1 && rightCount == 1)
    {
        Store(result, 0, Op<T>::Apply(Convert<T>(Left::Read(left, 0)), Convert<T>(Right::Read(right, 0))));
        return;
    }
    if (leftCount == 0)
        return;
    const uint64_t steps = n < kExpressionMaxElements ? n : kExpressionMaxElements;
    for (uint64_t i = 0; i < steps; ++i)
    {
        const uint64_t li = i < leftCount ? i : leftCount - 1;
        const uint64_t ri = rightCount == 0 ? 0 : (i < rightCount ? i : rightCount - 1);
        Store(result, i, Op<T>::Apply(Convert<T>(Left::Read(left, li)), Convert<T>(Right::Read(right, ri))));
    }
}

// One operation instance: operator Op carried out in T, giving elements of type R; one walk per
// pairing of operand base types, chosen once per evaluation.
template<template<class> class Op, class T, class R>
void ApplyBinaryOp(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue& right, uint64_t n)
{
    if (!IsExpressionValueType(left.baseType) || !IsExpressionValueType(right.baseType))
    {
        result = left;
        return;
    }
    result.Clear();
    result.baseType = BaseTypeOf<R>();
    result.count = n;
    switch ((left.baseType - 1) * 3 + (right.baseType - 1))
    {
        case 0: Walk<Op, T, BoolElement, BoolElement>(result, left, right, n); break;
        case 1: Walk<Op, T, BoolElement, IntElement>(result, left, right, n); break;
        case 2: Walk<Op, T, BoolElement, FloatElement>(result, left, right, n); break;
        case 3: Walk<Op, T, IntElement, BoolElement>(result, left, right, n); break;
        case 4: Walk<Op, T, IntElement, IntElement>(result, left, right, n); break;
        case 5: Walk<Op, T, IntElement, FloatElement>(result, left, right, n); break;
        case 6: Walk<Op, T, FloatElement, BoolElement>(result, left, right, n); break;
        case 7: Walk<Op, T, FloatElement, IntElement>(result, left, right, n); break;
        default: Walk<Op, T, FloatElement, FloatElement>(result, left, right, n); break;
    }
}

void CopyLeft(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue&, uint64_t) { result = left; }
void NoResult(ExpressionValue& result, const ExpressionValue&, const ExpressionValue&, uint64_t) { result = ExpressionValue::Empty(); }

// The instance for operands promoted to elements of type E (void: none); the left operand where
// the family has no operation for that type.
template<template<class> class Op, template<class> class Family, class E>
constexpr BinaryInstance GeneralInstance()
{
    if constexpr (std::is_void_v<typename Family<E>::T>)
        return CopyLeft;
    else
        return ApplyBinaryOp<Op, typename Family<E>::T, typename Family<E>::R>;
}
template<template<class> class Op, template<class> class Family, class E>
constexpr ScalarInstance SameTypeScalarInstance()
{
    if constexpr (kHasScalar<Family, E>)
        return ApplyScalar<Op, Family, E>;
    else
        return nullptr;
}

// The instances of each operator by promoted base type (none, bool, int, float). A promoted type
// outside that range means an operand of no valid type, which every instance answers with the
// left operand, as the entry for none does.
template<template<class> class Op, template<class> class Family>
constexpr BinaryInstances Row()
{
    return {{GeneralInstance<Op, Family, void>(), GeneralInstance<Op, Family, BoolElement>(), GeneralInstance<Op, Family, IntElement>(),
                GeneralInstance<Op, Family, FloatElement>()},
        {nullptr, SameTypeScalarInstance<Op, Family, BoolElement>(), SameTypeScalarInstance<Op, Family, IntElement>(),
            SameTypeScalarInstance<Op, Family, FloatElement>()}};
}

const BinaryInstances kNoResultRow = {{NoResult, NoResult, NoResult, NoResult}, {nullptr, nullptr, nullptr, nullptr}};
#define EXPRESSION_INSTANCE_ROW(code, Op, Family) constexpr BinaryInstances kRow##Op = Row<Op, Family>();
EXPRESSION_BINARY_OPERATORS(EXPRESSION_INSTANCE_ROW)
#undef EXPRESSION_INSTANCE_ROW
}

// Unknown codes (the unary ones among them) give no result.
const BinaryInstances* ChooseBinaryInstances(ExpressionOperator op)
{
    switch (op)
    {
#define EXPRESSION_INSTANCE_CASE(code, Op, Family) case code: return &kRow##Op;
        EXPRESSION_BINARY_OPERATORS(EXPRESSION_INSTANCE_CASE)
#undef EXPRESSION_INSTANCE_CASE
        default: return &kNoResultRow;
    }
}

void ApplyGeneralBinaryInstance(ExpressionValue& result, const BinaryInstances* row, const ExpressionValue& left, const ExpressionValue& right)
{
    const uint64_t n = left.count > right.count ? left.count : right.count;
    const int32_t promoted = int32_t(left.baseType) > int32_t(right.baseType) ? int32_t(left.baseType) : int32_t(right.baseType);
    const uint32_t index = uint32_t(promoted) < 4 ? uint32_t(promoted) : 0;
    row->byPromotedType[index](result, left, right, n);
}

ExpressionValue EvaluateBinaryOp(ExpressionOperator op, const ExpressionValue& left, const ExpressionValue& right)
{
    ExpressionValue result;
    ApplyBinaryInstances(result, ChooseBinaryInstances(op), left, right);
    return result;
}
