#pragma once
// Values that script fields give JSON another form than their stored one: 64-bit integers that
// the field's meta flags ask to be held as hexadecimal text, and strings, which the read takes
// from any JSON value.
#include <cstdint>
#include <type_traits>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"

struct JSONNode;

// A 64-bit integer is written as the 16 lower-case hexadecimal digits of its bytes in memory
// order while the current meta flags carry this bit.
const uint32_t kScriptJSONHexInteger64MetaFlag = 0x1000000;

// The 64-bit value of a hexadecimal member: exactly 16 hexadecimal digits, else 0.
uint64_t ScriptJSONHexToInteger64(const core::string& text);
core::string ScriptJSONInteger64ToHex(uint64_t value);
// The text of a JSON value as a string field reads it: a string as it is, true and false, integers
// in decimal, other numbers with six decimals ("%f"), anything else empty.
void ScriptJSONNodeToText(const JSONNode* node, core::string& text);

// Laid out like the integer itself, so that arrays of it are the managed array's elements.
template<class T>
struct ScriptJSONInteger64
{
    static_assert(sizeof(T) == 8 && std::is_integral_v<T>);
    T value;

    static const char* GetTypeString() { return std::is_signed_v<T> ? "SInt64" : "UInt64"; }
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const bool hex = (transfer.GetMetaFlags() & kScriptJSONHexInteger64MetaFlag) != 0;
        if constexpr (TransferFunction::kIsReading)
        {
            if (!hex)
            {
                transfer.TransferBasicData(value);
                return;
            }
            core::string text(kMemTempAlloc);
            transfer.TransferSTLStyleArray(text);
            value = T(ScriptJSONHexToInteger64(text));
        }
        else if (hex)
        {
            core::string text = ScriptJSONInteger64ToHex(uint64_t(value));
            transfer.SetStringNode(text.c_str());
        }
        else
            transfer.TransferBasicData(value);
    }
};

// A string field's text.
struct ScriptJSONText
{
    core::string text = core::string(kMemTempAlloc);

    static const char* GetTypeString() { return "string"; }
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsReading)
            ScriptJSONNodeToText(transfer.GetCurrentNode(), text);
        else
            transfer.SetStringNode(text.c_str());
    }
};

// A nested class's or struct's commands run as the value of one member (an object when
// writing; reading finds each field's member inside it).
struct ScriptJSONCommandRun
{
    const TransferCommand* commands;
    int32_t count;
    TransferCommandContext* context;

    static const char* GetTypeString() { return "Generic Mono"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&) { RunTransferCommands(commands, count, *context); }
};
