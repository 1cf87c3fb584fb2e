// Parses and evaluates expression texts: the raw bytes, sequences of the language's tokens,
// deep nesting and long identifiers. Whatever the text, a parse either succeeds or fails with a
// message, evaluation stays inside each value's four elements, the flattened program answers
// what walking the tree answers, and the expression is released whole.
#include <cstring>
#include <string>
#include "Runtime/Shaders/Expression/Expression.h"
#include "Runtime/Shaders/Expression/ExpressionMask.h"
#include "Runtime/Shaders/Expression/VariableNameTable.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
const char* const kTokens[] = {
    "a", "b", "v", "_x1", "1", "0", "2147483647", "1.5", "0.0", "1.5f", "true", "false", ";", ",", "=", "&", "&&",
    "|", "||", "==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "!", "(", ")", ".x", ".xy", ".wzyx",
    "(float)", "(int)", "(bool)", "vec2", "vec3", "vec4", "ivec2", "uvec3", "ivec4", "bvec2", "bvec3", "bvec4",
    "return", "#", ".", "//", "\n",
};
const size_t kTokenCount = sizeof(kTokens) / sizeof(kTokens[0]);

enum Mode : uint8_t { kRawText, kTokenSequence, kDeepNesting, kLongIdentifier, kModeCount };

std::string TokenSequence(fuzzsupport::FuzzInput& input)
{
    std::string text;
    while (input.Size() != 0)
    {
        const uint8_t byte = input.Byte();
        text += kTokens[byte % kTokenCount];
        if (byte & 0x80)
            text += ' ';
    }
    return text;
}

// Up to 12000 levels of one opening form around one operand, closed or not.
std::string DeepNesting(fuzzsupport::FuzzInput& input)
{
    static const char* const kOpen[] = {"(", "-", "!", "(int)", "vec2(", "a = "};
    const char* open = kOpen[input.Byte() % 6];
    const uint32_t depth = input.Word() % 12000;
    const bool close = input.Byte() & 1;
    std::string text;
    for (uint32_t i = 0; i < depth; ++i)
        text += open;
    text += input.Bytes(64);
    for (uint32_t i = 0; close && i < depth; ++i)
        text += ")";
    return text;
}

std::string LongIdentifier(fuzzsupport::FuzzInput& input)
{
    const uint32_t length = input.Word() % 1024;
    std::string text(length, 'n');
    text += input.Bytes(256);
    return text;
}

void WriteSeeds(const char* folder)
{
    static const char* const kTexts[] = {
        "", ";", "a b", "vec2 1", "return 1", "( float )x", "x.xyzwx", "a;;b;", "vec2 (1.0, 2.0)",
        "x.xyzw = vec4(1.0)", "(int)v.x", "v = vec3(1.0, 2.0, 3.0); v.y = 5.0; v", "1 | true", "a | b & c",
        "a < b == c", "a - b - c", "-2147483648 / -1", "1 / 0", "vec4(1)", "1 + 2.5", "a; 1 +",
    };
    int index = 0;
    for (const char* text : kTexts)
    {
        std::string seed(1, char(kRawText));
        seed += text;
        fuzzsupport::WriteSeed(folder, "text-" + std::to_string(index++), seed);
    }
    fuzzsupport::WriteSeed(folder, "tokens", std::string("\x01\x00\x0e\x01\x19\x02\x0c\xa0\x05", 9));
    fuzzsupport::WriteSeed(folder, "nesting", std::string("\x02\x00\x10\x27\x00\x00\x01" "a", 8));
    fuzzsupport::WriteSeed(folder, "identifier", std::string("\x03\xc8\x00\x00\x00" " = 1", 9));
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

namespace
{
const size_t kTreeWalkTextLimit = 2048;

bool SameValue(const ExpressionValue& a, const ExpressionValue& b)
{
    return a.baseType == b.baseType && a.count == b.count && memcmp(a.storage, b.storage, sizeof(a.storage)) == 0;
}

void Bind(dynamic_array<ExpressionValue>& variables)
{
    const uint32_t words[4] = {0x3f800000u, 2u, 0u, 0x7fc00000u};
    for (size_t i = 0; i < variables.size(); ++i)
        SetExpressionVariable(variables[i], ExpressionBaseType(i % 4), i % 5, words);
}

// The same text parsed again and evaluated by walking its tree, twice, as `flat` was: the values,
// the variables left behind and the result type agree.
void CheckAgainstTreeWalk(const std::string& text, Expression& flat, dynamic_array<ExpressionValue>& flatVariables)
{
    VariableNameTable names;
    Expression walked(core::string(text.data(), text.size()), kMemUtility);
    const bool parsed = walked.Parse(&names, nullptr);
    FUZZ_CHECK(parsed && names.size() == flatVariables.size());
    dynamic_array<ExpressionValue> variables(names.size(), ExpressionValue::Empty(), kMemTempAlloc);
    Bind(variables);
    for (int run = 0; run < 2; ++run)
    {
        const ExpressionValue a = flat.Evaluate(&flatVariables);
        const ExpressionValue b = walked.EvaluateTreeWalk(&variables);
        FUZZ_CHECK(SameValue(a, b));
        FUZZ_CHECK(flat.GetResultType() == walked.GetResultType());
        for (size_t i = 0; i < variables.size(); ++i)
            FUZZ_CHECK(SameValue(flatVariables[i], variables[i]));
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzInput input(data, size);
    std::string text;
    switch (input.Byte() % kModeCount)
    {
        case kRawText: text = input.Bytes(size); break;
        case kTokenSequence: text = TokenSequence(input); break;
        case kDeepNesting: text = DeepNesting(input); break;
        default: text = LongIdentifier(input); break;
    }

    VariableNameTable names;
    core::string errors;
    Expression expression(core::string(text.data(), text.size()), kMemUtility);
    const bool parsed = expression.Parse(&names, &errors);
    FUZZ_CHECK(parsed == expression.IsParsed());
    FUZZ_CHECK(parsed || !errors.empty());

    dynamic_array<ExpressionValue> variables(names.size(), ExpressionValue::Empty(), kMemTempAlloc);
    Bind(variables);
    // The tree walk recurses once per level: it is compared on texts too short to nest deeper
    // than the stack holds, while the program runs every text.
    if (parsed && text.size() <= kTreeWalkTextLimit)
    {
        dynamic_array<ExpressionValue> copy(variables);
        CheckAgainstTreeWalk(text, expression, copy);
    }
    const ExpressionValue result = expression.Evaluate(&variables);
    FUZZ_CHECK(result.count <= kExpressionMaxElements);
    FUZZ_CHECK(parsed || (result.baseType == kBaseTypeNone && result.count == 0));
    Expression* const expressions[1] = {&expression};
    FUZZ_CHECK((EvaluateExpressionMask(expressions, 1, &variables) & ~uint64_t(1)) == 0);
    return 0;
}
