/*
 * Decides whether an input is shown by evaluating its visibleIf expression against the current
 * values of the material's inputs. VisibleIfScanner turns the text into postfix order, with
 * operands going straight to the output and operators waiting on a stack until precedence or a
 * bracket releases them; EvaluateTokens then runs that list on a stack of values. Input tokens
 * keep pointers into the input array, so the array must stay unchanged between the two steps. An
 * evaluation that fails is logged and counts as visible.
 */
#include "Modules/Substance/Scripting/VisibleIf.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Scripting/ProceduralPropertyAccess.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Indexed by operator code, a higher number binding tighter, so the entries must follow the order
// of the codes. EvaluateTokens leans on that order too: codes up to kVisibleIfDivide take two
// operands, those after it up to kVisibleIfNot take one.
const int32_t kPrecedence[kVisibleIfClose + 1] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7};
const char kErrorPrefix[] = "ProceduralInput VisibleIf evaluator error: ";
// Names in references are at most 127 characters; the scan writes the terminator after them.
const size_t kNameBufferSize = 128;
const size_t kMessageBufferSize = 1024;

void LogEvaluatorError(const char* what)
{
    char message[kMessageBufferSize];
    snprintf(message, sizeof(message), "%s%s", kErrorPrefix, what);
    ErrorString(message);
}

void LogConversionWarning(const char* what)
{
    char message[kMessageBufferSize];
    snprintf(message, sizeof(message), "%s%s", kErrorPrefix, what);
    WarningString(message);
}

struct TwoCharOperator
{
    const char* text;
    int32_t code;
};
const TwoCharOperator kTwoCharOperators[] = {{"||", kVisibleIfOr}, {"&&", kVisibleIfAnd}, {"==", kVisibleIfEqual},
                                             {"!=", kVisibleIfNotEqual}, {">=", kVisibleIfGreaterEqual}, {"<=", kVisibleIfLessEqual}};

// Round and square brackets share their codes, so either closes the other. Plus and minus are
// absent because ScanOne takes them before it gets here.
int32_t OneCharOperator(char c)
{
    switch (c)
    {
        case '>': return kVisibleIfGreater;
        case '<': return kVisibleIfLess;
        case '*': return kVisibleIfMultiply;
        case '/': return kVisibleIfDivide;
        case '(': case '[': return kVisibleIfOpen;
        case ')': case ']': return kVisibleIfClose;
        case '!': return kVisibleIfNot;
        default: return -1;
    }
}

// A word of at most `width` non-blank characters at the cursor; the count consumed, or -1.
// The count starts at -1 so that a scan that stops before "%n" reads as no match.
int ScanWord(const char* cursor, const char* format, char* word)
{
    int consumed = -1;
    if (sscanf(cursor, format, word, &consumed) < 1)
        return -1;
    return consumed;
}

VisibleIfToken FloatToken(float value)
{
    VisibleIfToken token;
    token.kind = kVisibleIfFloat;
    token.code = 0;
    token.value.number = value;
    return token;
}

VisibleIfToken BoolToken(bool value)
{
    VisibleIfToken token;
    token.kind = kVisibleIfBoolean;
    token.code = 0;
    token.value.boolean = value;
    return token;
}

// One scanner serves one expression: the cursor, the operator stack and the previous token's kind
// carry over from step to step and are not reset. "8 - 3 - 2" comes out as 8 3 - 2 -, because the
// second minus releases the first.
class VisibleIfScanner
{
public:
    VisibleIfScanner(const char* text, const dynamic_array<SubstanceInput>& inputs, dynamic_array<VisibleIfToken>& output)
        : m_Cursor(text), m_Inputs(inputs), m_Output(output)
    {
    }

    void Run()
    {
        for (;;)
        {
            const Step step = ScanOne();
            if (step == kMismatched)
            {
                m_Output.clear();
                return;
            }
            if (step == kStopNow)
                break;
            if (step == kNothing)
            {
                // kNothing is also the normal end of the text, so this stays silent when only
                // blanks remain. The tokens read so far are still evaluated.
                ReportTrailingText();
                break;
            }
        }
        // An opening bracket left without its partner moves to the output too, and EvaluateTokens
        // rejects it as an unrecognized operand.
        while (!m_Stack.empty())
        {
            m_Output.push_back(OperatorToken(m_Stack.back()));
            m_Stack.pop_back();
        }
    }

private:
    // kNothing means no form matched at the cursor, kStopNow ends the scan but keeps the tokens so
    // far, and kMismatched throws them away.
    enum Step { kScanned, kNothing, kStopNow, kMismatched };

    static VisibleIfToken OperatorToken(int32_t code)
    {
        VisibleIfToken token;
        token.kind = kVisibleIfOperator;
        token.code = code;
        return token;
    }

    Step ScanOne()
    {
        char word[8] = {};
        int consumed = ScanWord(m_Cursor, "%1s%n", word);
        // Signs come before numbers, because "%f" would take the "-2" of "1-2" as one operand and
        // leave no operator between the two. Advance runs first since Reference, below, reads on
        // from the moved cursor.
        if (consumed >= 0 && (word[0] == '+' || word[0] == '-'))
            return Advance(consumed), OperatorStep(word[0] == '+' ? kVisibleIfAdd : kVisibleIfSubtract);
        float number = 0.0f;
        consumed = -1;
        if (sscanf(m_Cursor, "%f%n", &number, &consumed) == 1 && consumed >= 0)
            return Advance(consumed), Operand(FloatToken(number));
        consumed = ScanWord(m_Cursor, "%2s%n", word);
        // Tried before single characters, or ">=" would be read as ">" with a stray "=" behind it.
        for (const TwoCharOperator& op : kTwoCharOperators)
            if (consumed >= 0 && strcmp(word, op.text) == 0)
                return Advance(consumed), OperatorStep(op.code);
        consumed = ScanWord(m_Cursor, "%1s%n", word);
        if (consumed >= 0 && OneCharOperator(word[0]) >= 0)
            return Advance(consumed), OperatorStep(OneCharOperator(word[0]));
        char name[kNameBufferSize] = {};
        // A name may be filled in although the closing quote and bracket are missing; "%n" is then
        // not reached, consumed stays -1 and the dotted form is tried. A dot is not part of a
        // name, so input.size.x leaves ".x" for Reference.
        consumed = ScanWord(m_Cursor, " input[\"%127[a-zA-Z0-9_$]\"]%n", name);
        if (consumed < 0)
            consumed = ScanWord(m_Cursor, " input.%127[a-zA-Z0-9_$]%n", name);
        if (consumed >= 0)
            return Advance(consumed), Reference(name);
        // The width limit lets the word end without a blank, as in "true&&false".
        consumed = ScanWord(m_Cursor, "%4s%n", word);
        if (consumed >= 0 && strcmp(word, "true") == 0)
            return Advance(consumed), Operand(BoolToken(true));
        consumed = ScanWord(m_Cursor, "%5s%n", word);
        if (consumed >= 0 && strcmp(word, "false") == 0)
            return Advance(consumed), Operand(BoolToken(false));
        return kNothing;
    }

    void Advance(int consumed) { m_Cursor += consumed; }

    Step Operand(const VisibleIfToken& token)
    {
        m_Output.push_back(token);
        m_PreviousKind = token.kind;
        m_PreviousCode = token.code;
        return kScanned;
    }

    // A name the material does not have reads as true, and its component suffix stays unread.
    Step Reference(const char* name)
    {
        const SubstanceInput* input = FindSubstanceInput(m_Inputs, name);
        if (input == nullptr)
            return Operand(BoolToken(true));
        int32_t component = kVisibleIfComponentX;
        char letter[2] = {};
        const int consumed = ScanWord(m_Cursor, ".%1[xyzw]%n", letter);
        if (consumed >= 0)
        {
            Advance(consumed);
            // w comes before x in the character set, so it is set apart: x, y, z and w give 1, 2,
            // 3 and 4. Kinds above 10 count as having -1 components, so a suffix on them is
            // refused.
            const int32_t number = letter[0] == 'w' ? 4 : letter[0] - 'x' + 1;
            const int32_t count = input->internalType <= 10 ? SubstanceInput::ComponentCount(input->internalType) : -1;
            if (number > count)
            {
                char message[kMessageBufferSize];
                snprintf(message, sizeof(message), "%scomponent %c does not exist for input %s.", kErrorPrefix, letter[0], name);
                ErrorString(message);
                return kStopNow;
            }
            component = kVisibleIfComponentX + number - 1;
        }
        VisibleIfToken token;
        token.kind = kVisibleIfInput;
        token.code = component;
        token.value.input = input;
        return Operand(token);
    }

    Step OperatorStep(int32_t code)
    {
        // A sign that follows an operator or an opening bracket has no left operand and becomes
        // unary; after a closing bracket, as in "(1) - 2", it stays binary.
        if (m_PreviousKind == kVisibleIfOperator && m_PreviousCode < kVisibleIfClose)
        {
            if (code == kVisibleIfSubtract)
                code = kVisibleIfNegate;
            else if (code == kVisibleIfAdd)
                code = kVisibleIfPlus;
        }
        if (code == kVisibleIfOpen)
            m_Stack.push_back(code);
        else if (code == kVisibleIfClose)
        {
            // Everything since the matching opening bracket is released, then that bracket is
            // dropped, so a matched pair leaves no token in the output.
            while (!m_Stack.empty() && m_Stack.back() != kVisibleIfOpen)
            {
                m_Output.push_back(OperatorToken(m_Stack.back()));
                m_Stack.pop_back();
            }
            if (m_Stack.empty())
            {
                LogEvaluatorError("mismatched parentheses.");
                return kMismatched;
            }
            m_Stack.pop_back();
        }
        else
        {
            // Equal precedence releases the waiting operator as well, which makes "8 - 3 - 2" 3
            // and not 7. An opening bracket must stop the loop whatever its table entry says.
            while (!m_Stack.empty() && m_Stack.back() != kVisibleIfOpen && kPrecedence[m_Stack.back()] >= kPrecedence[code])
            {
                m_Output.push_back(OperatorToken(m_Stack.back()));
                m_Stack.pop_back();
            }
            m_Stack.push_back(code);
        }
        m_PreviousKind = kVisibleIfOperator;
        m_PreviousCode = code;
        return kScanned;
    }

    void ReportTrailingText()
    {
        for (const char* c = m_Cursor; *c != 0; ++c)
        {
            if (isspace(static_cast<unsigned char>(*c)))
                continue;
            char message[kMessageBufferSize];
            snprintf(message, sizeof(message), "%sunrecognized token at the end of the visibleIf expression: %s", kErrorPrefix, m_Cursor);
            ErrorString(message);
            return;
        }
    }

    const char* m_Cursor;
    const dynamic_array<SubstanceInput>& m_Inputs;
    dynamic_array<VisibleIfToken>& m_Output;
    dynamic_array<int32_t> m_Stack = dynamic_array<int32_t>(kMemTempAlloc);
    // Starting as if after an opening bracket makes the minus in "-3" unary.
    int32_t m_PreviousKind = kVisibleIfOperator;
    int32_t m_PreviousCode = kVisibleIfOpen;
};

// The referenced input's value now: a boolean property as a boolean, anything else as the
// float component the reference names.
VisibleIfToken InputValue(const VisibleIfToken& reference)
{
    const SubstanceInput& input = *reference.value.input;
    if (input.type == kProceduralInputBoolean)
        return BoolToken(input.value.scalar[0] != 0.0f);
    return FloatToken(input.value.scalar[reference.code - kVisibleIfComponentX]);
}

VisibleIfToken Binary(int32_t code, const VisibleIfToken& left, const VisibleIfToken& right)
{
    if (code == kVisibleIfOr)
        return BoolToken(VisibleIfTokenToBool(left) || VisibleIfTokenToBool(right));
    if (code == kVisibleIfAnd)
        return BoolToken(VisibleIfTokenToBool(left) && VisibleIfTokenToBool(right));
    // Comparisons and arithmetic work on floats, with true as 1 and false as 0, so a boolean input
    // can be compared with 1. Equality is exact, with no tolerance.
    const float l = VisibleIfTokenToFloat(left);
    const float r = VisibleIfTokenToFloat(right);
    switch (code)
    {
        case kVisibleIfEqual: return BoolToken(l == r);
        case kVisibleIfNotEqual: return BoolToken(l != r);
        case kVisibleIfGreater: return BoolToken(l > r);
        case kVisibleIfGreaterEqual: return BoolToken(l >= r);
        case kVisibleIfLess: return BoolToken(l < r);
        case kVisibleIfLessEqual: return BoolToken(l <= r);
        case kVisibleIfAdd: return FloatToken(l + r);
        case kVisibleIfSubtract: return FloatToken(l - r);
        case kVisibleIfMultiply: return FloatToken(l * r);
        // Division is what is left, as EvaluateTokens sends no code above it. Under IEEE
        // arithmetic 1 / 0 gives infinity, which counts as true.
        default: return FloatToken(l / r);
    }
}

VisibleIfToken Unary(int32_t code, const VisibleIfToken& operand)
{
    if (code == kVisibleIfNegate)
        return FloatToken(-VisibleIfTokenToFloat(operand));
    if (code == kVisibleIfPlus)
        return FloatToken(VisibleIfTokenToFloat(operand));
    return BoolToken(!VisibleIfTokenToBool(operand));
}

bool EvaluateTokens(const dynamic_array<VisibleIfToken>& tokens)
{
    dynamic_array<VisibleIfToken> stack(kMemTempAlloc);
    for (const VisibleIfToken& token : tokens)
    {
        if (token.kind == kVisibleIfBoolean || token.kind == kVisibleIfFloat)
            stack.push_back(token);
        else if (token.kind == kVisibleIfInput)
            stack.push_back(InputValue(token));
        else if (token.code <= kVisibleIfDivide)
        {
            if (stack.size() < 2)
                return LogEvaluatorError("not enough operands during RPN evaluation."), true;
            // The right operand was pushed last, so it is on top; the order matters for
            // subtraction, division and the ordered comparisons. The result takes the left
            // operand's place: 8 3 - 2 - goes through 5 to 3.
            const VisibleIfToken right = stack.back();
            stack.pop_back();
            const VisibleIfToken left = stack.back();
            stack.back() = Binary(token.code, left, right);
        }
        else if (token.code <= kVisibleIfNot)
        {
            if (stack.empty())
                return LogEvaluatorError("not enough operands during RPN evaluation."), true;
            stack.back() = Unary(token.code, stack.back());
        }
        else
            return LogEvaluatorError("unrecognized operand during RPN evaluation."), true;
    }
    if (stack.empty())
        return LogEvaluatorError("empty stack at the end of RPN evaluation."), true;
    // The scanner does not check that an operator stands between operands, so "1 2" is only
    // noticed here.
    if (stack.size() > 1)
        return LogEvaluatorError("too many operands left in the stack at the end of RPN evaluation."), true;
    return VisibleIfTokenToBool(stack[0]);
}
} // namespace

void TokenizeVisibleIf(const char* expression, const dynamic_array<SubstanceInput>& inputs, dynamic_array<VisibleIfToken>& tokens)
{
    tokens.clear();
    VisibleIfScanner(expression, inputs, tokens).Run();
}

float VisibleIfTokenToFloat(const VisibleIfToken& token)
{
    switch (token.kind)
    {
        case kVisibleIfBoolean: return token.value.boolean ? 1.0f : 0.0f;
        case kVisibleIfFloat: return token.value.number;
        case kVisibleIfInput: LogConversionWarning("ProceduralInput token should have been converted to float already."); return 1.0f;
        case kVisibleIfOperator: LogConversionWarning("converting an operator to a float is not supported."); return 1.0f;
        default: LogConversionWarning("unknown operator type during to-float conversion."); return 1.0f;
    }
}

bool VisibleIfTokenToBool(const VisibleIfToken& token)
{
    switch (token.kind)
    {
        case kVisibleIfBoolean: return token.value.boolean;
        // Only 0 is false, so 0.25 or -1 makes an expression true.
        case kVisibleIfFloat: return token.value.number != 0.0f;
        case kVisibleIfInput: LogConversionWarning("ProceduralInput token should have been converted to bool already."); return true;
        case kVisibleIfOperator: LogConversionWarning("converting an operator to a bool is not supported."); return true;
        default: LogConversionWarning("unknown operator type during to-bool conversion."); return true;
    }
}

bool EvaluateVisibleIf(const char* expression, const dynamic_array<SubstanceInput>& inputs)
{
    if (expression == nullptr || *expression == 0)
        return true;
    dynamic_array<VisibleIfToken> tokens(kMemTempAlloc);
    TokenizeVisibleIf(expression, inputs, tokens);
    // No tokens are left by blank text, by mismatched parentheses or by text whose start is not
    // recognized; the input is then shown.
    return tokens.empty() || EvaluateTokens(tokens);
}

bool IsProceduralPropertyVisible(const ProceduralMaterial& material, const char* name)
{
    const SubstanceInput* input = FindSubstanceInput(material.GetData().m_Inputs, name);
    if (input == nullptr)
    {
        WarningStringFormat("ProceduralMaterial %s does not have an input named or labeled '%s'.", material.GetName(), name);
        return true;
    }
    // Scanned and evaluated anew on each call, so the answer follows the inputs' present values.
    return EvaluateVisibleIf(input->visibleIf.c_str(), material.GetData().m_Inputs);
}
