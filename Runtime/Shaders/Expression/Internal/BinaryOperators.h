#pragma once
// The two-operand operators element by element, and what each family of them computes on two
// scalars of one base type. The general instances (BinaryOperations.cpp) and the flat program's
// inline steps are both made from these, so the two cannot differ.
#include <cstdint>
#include <type_traits>
#include "Runtime/Shaders/Expression/ExpressionValue.h"

namespace binaryops
{
struct BoolElement { using Type = bool; static bool Read(const ExpressionValue& v, uint64_t i) { return v.storage[i] != 0; } };
struct IntElement { using Type = int32_t; static int32_t Read(const ExpressionValue& v, uint64_t i) { return v.GetInt(i); } };
struct FloatElement { using Type = float; static float Read(const ExpressionValue& v, uint64_t i) { return v.GetFloat(i); } };

// Conversion into an operation's evaluation type. Into bool it is the truth value (what the
// logical operators take of every type; comparisons in bool only ever see bools). Ints become
// the nearest float, ties to even. A float never reaches the int type (it would promote to
// float), but the instance exists for every pairing, so that conversion is range-checked too.
template<class To, class From>
inline To Convert(From value)
{
    if constexpr (std::is_same_v<To, bool>)
        return value != From(0);
    else if constexpr (std::is_same_v<To, int32_t> && std::is_same_v<From, float>)
        return value >= -2147483648.0f && value < 2147483648.0f ? int32_t(value) : INT32_MIN;
    else
        return To(value);
}

inline void Store(ExpressionValue& result, uint64_t i, bool value) { result.SetBool(i, value); }
inline void Store(ExpressionValue& result, uint64_t i, int32_t value) { result.SetInt(i, value); }
inline void Store(ExpressionValue& result, uint64_t i, float value) { result.SetFloat(i, value); }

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

// The families: the evaluation type T and the result type R of an operation on elements of type
// E (E = void: operands of no base type). T = void where the family has no operation for E, and
// the left operand is the answer.
template<class E> struct LogicalTypes { using T = bool; using R = bool; };
template<class E> struct ComparisonTypes { using T = typename E::Type; using R = bool; };
template<> struct ComparisonTypes<void> { using T = void; using R = bool; };
template<class E> struct ArithmeticTypes
{
    using T = std::conditional_t<std::is_same_v<E, BoolElement>, void, typename E::Type>;
    using R = T;
};
template<> struct ArithmeticTypes<void> { using T = void; using R = void; };

// The operation on two scalars of one base type E, without the element walk: element `li` of
// `left` and `ri` of `right` (a single-letter swizzle of a value is its element at the letter).
template<template<class> class Op, template<class> class Family, class E>
inline void ApplyScalarElements(ExpressionValue& result, const ExpressionValue& left, uint64_t li, const ExpressionValue& right, uint64_t ri)
{
    using T = typename Family<E>::T;
    using R = typename Family<E>::R;
    const auto value = Op<T>::Apply(Convert<T>(E::Read(left, li)), Convert<T>(E::Read(right, ri)));
    result.Clear();
    result.baseType = BaseTypeOf<R>();
    result.count = 1;
    Store(result, 0, value);
}
template<template<class> class Op, template<class> class Family, class E>
inline void ApplyScalar(ExpressionValue& result, const ExpressionValue& left, const ExpressionValue& right)
{
    ApplyScalarElements<Op, Family, E>(result, left, 0, right, 0);
}

template<template<class> class Family, class E>
constexpr bool kHasScalar = !std::is_void_v<typename Family<E>::T>;
}

// Every binary operator: its code, its element operation and its family.
#define EXPRESSION_BINARY_OPERATORS(X) \
    X(kExpressionOpAnd, And, LogicalTypes) \
    X(kExpressionOpOr, Or, LogicalTypes) \
    X(kExpressionOpEquals, Equal, ComparisonTypes) \
    X(kExpressionOpNotEquals, NotEqual, ComparisonTypes) \
    X(kExpressionOpLess, Less, ComparisonTypes) \
    X(kExpressionOpLessEqual, LessEqual, ComparisonTypes) \
    X(kExpressionOpGreater, Greater, ComparisonTypes) \
    X(kExpressionOpGreaterEqual, GreaterEqual, ComparisonTypes) \
    X(kExpressionOpPlus, Plus, ArithmeticTypes) \
    X(kExpressionOpMinus, Minus, ArithmeticTypes) \
    X(kExpressionOpMul, Mul, ArithmeticTypes) \
    X(kExpressionOpDiv, Div, ArithmeticTypes)
