#pragma once
// The visibility conditions of procedural inputs: a small language of numbers, booleans,
// references to other inputs (input.name or input["name"], with an optional .x/.y/.z/.w) and
// the usual arithmetic, comparison and logical operators. The scanner turns the text into
// reverse Polish order (shunting yard); the evaluator runs it against the inputs' current values.
//
// Nothing here fails: every fault is logged and the input counts as visible.
// Threads: main thread; only local state.
#include <cstdint>
#include "Modules/Substance/Assets/SubstanceInput.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class ProceduralMaterial;

enum VisibleIfTokenKind : int32_t
{
    kVisibleIfBoolean = 0,
    kVisibleIfFloat = 1,
    kVisibleIfInput = 2,
    kVisibleIfOperator = 3,
};

// Operator codes, then the component codes of input references.
enum VisibleIfCode : int32_t
{
    kVisibleIfOr = 0, kVisibleIfAnd, kVisibleIfEqual, kVisibleIfNotEqual, kVisibleIfGreater, kVisibleIfGreaterEqual,
    kVisibleIfLess, kVisibleIfLessEqual, kVisibleIfAdd, kVisibleIfSubtract, kVisibleIfMultiply, kVisibleIfDivide,
    kVisibleIfNegate, kVisibleIfPlus, kVisibleIfNot, kVisibleIfOpen, kVisibleIfClose,
    kVisibleIfComponentX = 17, kVisibleIfComponentY, kVisibleIfComponentZ, kVisibleIfComponentW,
};

struct VisibleIfToken
{
    int32_t kind = kVisibleIfOperator;
    int32_t code = kVisibleIfOpen;
    union
    {
        bool boolean;
        float number;
        const SubstanceInput* input;
    } value{};
};

// Scanner and shunting yard over the inputs a reference may name; may log errors.
void TokenizeVisibleIf(const char* expression, const dynamic_array<SubstanceInput>& inputs, dynamic_array<VisibleIfToken>& tokens);
float VisibleIfTokenToFloat(const VisibleIfToken& token);
bool VisibleIfTokenToBool(const VisibleIfToken& token);
// The condition evaluated against the inputs; true when it is empty or anything fails.
bool EvaluateVisibleIf(const char* expression, const dynamic_array<SubstanceInput>& inputs);
// The named input's condition; an unknown name logs a warning and counts as visible.
bool IsProceduralPropertyVisible(const ProceduralMaterial& material, const char* name);
