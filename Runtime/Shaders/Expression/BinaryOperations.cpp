// The two-operand operations: logical and comparison operators always give bools, arithmetic
// gives the promoted type. Each operation instance has one element loop per pairing of operand
// base types, so no type is tested per element.
#include <cstdint>
#include <type_traits>
#include "Runtime/Shaders/Expression/Internal/ExpressionNodes.h"

namespace
{
struct BoolElement { static bool Read(const ExpressionValue& v, uint64_t i) { return v.storage[i] != 0; } };
struct IntElement { static int32_t Read(const ExpressionValue& v, uint64_t i) { return v.GetInt(i); } };
struct FloatElement { static float Read(const ExpressionValue& v, uint64_t i) { return v.GetFloat(i); } };

// Conversion into an operation's evaluation type. Into bool it is the truth value (what the
// logical operators take of every type; comparisons in bool only ever see bools). Ints become
// the nearest float, ties to even. A float never reaches the int type (it would promote to
// float), but the instance exists for every pairing, so that conversion is range-checked too.
template<class To, class From>
To Convert(From value)
{
    if constexpr (std::is_same_v<To, bool>)
        return value != From(0);
    else if constexpr (std::is_same_v<To, int32_t> && std::is_same_v<From, float>)
        return value >= -2147483648.0f && value < 2147483648.0f ? int32_t(value) : INT32_MIN;
    else
        return To(value);
}

void Store(ExpressionValue& result, uint64_t i, bool value) { result.SetBool(i, value); }
void Store(ExpressionValue& result, uint64_t i, int32_t value) { result.SetInt(i, value); }
void Store(ExpressionValue& result, uint64_t i, float value) { result.SetFloat(i, value); }

template<class T> struct And { static bool Apply(T a, T b) { return a && b; } };
template<class T> struct Or { static bool Apply(T a, T b) { return a || b; } };
template<class T> struct Equal { static bool Apply(T a, T b) { return a == b; } };
template<class T> struct NotEqual { static bool Apply(T a, T b) { return a != b; } };
template<class T> struct Less { static bool Apply(T a, T b) { return a < b; } };
template<class T> struct LessEqual { static bool Apply(T a, T b) { return a <= b; } };
template<class T> struct Greater { static bool Apply(T a, T b) { return a > b; } };
template<class T> struct GreaterEqual { static bool Apply(T a, T b) { return a >= b; } };

// Int arithmetic wraps modulo 2^32; division truncates toward zero, a zero divisor gives 0 and
// the one overflowing quotient (the smallest int over -1) gives the smallest int, where the
// machine division would trap.
template<class T> struct Plus
{
    static T Apply(T a, T b)
    {
        if constexpr (std::is_same_v<T, int32_t>) return int32_t(uint32_t(a) + uint32_t(b));
        else return a + b;
    }
};
template<class T> struct Minus
{
    static T Apply(T a, T b)
    {
        if constexpr (std::is_same_v<T, int32_t>) return int32_t(uint32_t(a) - uint32_t(b));
        else return a - b;
    }
};
template<class T> struct Mul
{
    static T Apply(T a, T b)
    {
        if constexpr (std::is_same_v<T, int32_t>) return int32_t(uint32_t(a) * uint32_t(b));
        else return a * b;
    }
};
template<class T> struct Div
{
    static T Apply(T a, T b)
    {
        if constexpr (std::is_same_v<T, int32_t>)
        {
            if (b == 0)
                return 0;
            if (a == INT32_MIN && b == -1)
                return INT32_MIN;
            return a / b;
        }
        else
            return a / b;
    }
};

template<class T> constexpr ExpressionBaseType BaseTypeOf()
{
    if constexpr (std::is_same_v<T, bool>) return kBaseTypeBool;
    else if constexpr (std::is_same_v<T, int32_t>) return kBaseTypeInt;
    else return kBaseTypeFloat;
}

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
ExpressionValue ApplyBinaryOp(const ExpressionValue& left, const ExpressionValue& right, uint64_t n)
{
    if (!IsExpressionValueType(left.baseType) || !IsExpressionValueType(right.baseType))
        return left;
    ExpressionValue result;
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
    return result;
}

ExpressionValue CopyLeft(const ExpressionValue& left, const ExpressionValue&, uint64_t) { return left; }
ExpressionValue NoResult(const ExpressionValue&, const ExpressionValue&, uint64_t) { return ExpressionValue::Empty(); }

// The instance of each operator by promoted base type (none, bool, int, float). A promoted type
// outside that range means an operand of no valid type, which every instance answers with the
// left operand, as the entry for none does.
typedef ExpressionValue (*BinaryInstance)(const ExpressionValue&, const ExpressionValue&, uint64_t);
typedef ExpressionValue (*ScalarInstance)(const ExpressionValue&, const ExpressionValue&);

// The same instance on two scalars of one base type E (the commonest case), without the walk.
template<template<class> class Op, class T, class R, class E>
ExpressionValue ApplyScalarOp(const ExpressionValue& left, const ExpressionValue& right)
{
    ExpressionValue result;
    result.Clear();
    result.baseType = BaseTypeOf<R>();
    result.count = 1;
    Store(result, 0, Op<T>::Apply(Convert<T>(E::Read(left, 0)), Convert<T>(E::Read(right, 0))));
    return result;
}

struct InstanceRow
{
    BinaryInstance byPromotedType[4];
    // By the scalars' common base type; null where the general instance must answer.
    ScalarInstance sameTypeScalars[4];
};

template<template<class> class Op>
constexpr InstanceRow LogicalRow()
{
    return {{ApplyBinaryOp<Op, bool, bool>, ApplyBinaryOp<Op, bool, bool>, ApplyBinaryOp<Op, bool, bool>, ApplyBinaryOp<Op, bool, bool>},
        {nullptr, ApplyScalarOp<Op, bool, bool, BoolElement>, ApplyScalarOp<Op, bool, bool, IntElement>, ApplyScalarOp<Op, bool, bool, FloatElement>}};
}
template<template<class> class Op>
constexpr InstanceRow ComparisonRow()
{
    return {{CopyLeft, ApplyBinaryOp<Op, bool, bool>, ApplyBinaryOp<Op, int32_t, bool>, ApplyBinaryOp<Op, float, bool>},
        {nullptr, ApplyScalarOp<Op, bool, bool, BoolElement>, ApplyScalarOp<Op, int32_t, bool, IntElement>, ApplyScalarOp<Op, float, bool, FloatElement>}};
}
template<template<class> class Op>
constexpr InstanceRow ArithmeticRow()
{
    return {{CopyLeft, CopyLeft, ApplyBinaryOp<Op, int32_t, int32_t>, ApplyBinaryOp<Op, float, float>},
        {nullptr, nullptr, ApplyScalarOp<Op, int32_t, int32_t, IntElement>, ApplyScalarOp<Op, float, float, FloatElement>}};
}

const InstanceRow kNoResultRow = {{NoResult, NoResult, NoResult, NoResult}, {nullptr, nullptr, nullptr, nullptr}};
// Indexed by operator code; the unary codes give no result.
const InstanceRow kInstanceRows[] = {
    LogicalRow<And>(), LogicalRow<Or>(),
    ComparisonRow<Equal>(), ComparisonRow<NotEqual>(), ComparisonRow<Less>(), ComparisonRow<LessEqual>(),
    ComparisonRow<Greater>(), ComparisonRow<GreaterEqual>(),
    kNoResultRow, kNoResultRow,
    ArithmeticRow<Plus>(), ArithmeticRow<Minus>(), ArithmeticRow<Mul>(), ArithmeticRow<Div>(),
};
}

const void* ChooseBinaryInstances(ExpressionOperator op)
{
    const uint32_t code = uint32_t(op);
    return code < sizeof(kInstanceRows) / sizeof(kInstanceRows[0]) ? &kInstanceRows[code] : &kNoResultRow;
}

ExpressionValue ApplyBinaryInstances(const void* instances, const ExpressionValue& left, const ExpressionValue& right)
{
    const InstanceRow* row = static_cast<const InstanceRow*>(instances);
    if (left.count == 1 && right.count == 1 && left.baseType == right.baseType && uint32_t(left.baseType) < 4)
    {
        if (const ScalarInstance scalar = row->sameTypeScalars[left.baseType])
            return scalar(left, right);
    }
    const uint64_t n = left.count > right.count ? left.count : right.count;
    const int32_t promoted = int32_t(left.baseType) > int32_t(right.baseType) ? int32_t(left.baseType) : int32_t(right.baseType);
    const uint32_t index = uint32_t(promoted) < 4 ? uint32_t(promoted) : 0;
    return row->byPromotedType[index](left, right, n);
}

ExpressionValue EvaluateBinaryOp(ExpressionOperator op, const ExpressionValue& left, const ExpressionValue& right)
{
    return ApplyBinaryInstances(ChooseBinaryInstances(op), left, right);
}
