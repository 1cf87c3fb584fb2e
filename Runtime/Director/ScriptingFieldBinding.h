#pragma once
// A member of a managed object reached by its byte offset, for values that curves and playables
// write into script objects as floats. Only Boolean, 32-bit and 64-bit float members take part;
// a member of any other type is never written and reads as 0.
#include <cstdint>

// The element type codes of the managed runtime's metadata that a binding accepts.
enum ScriptingElementType : uint32_t
{
    kScriptingElementTypeBoolean = 2,
    kScriptingElementTypeFloat = 12,
    kScriptingElementTypeDouble = 13,
};

struct ScriptingFieldBinding
{
    uint32_t elementType = 0;
    // From the start of the bound object's data; may be negative.
    int32_t offset = 0;
    // Not used by the float accessors; 0 once the member path is resolved.
    uint32_t reserved = 0;

    ScriptingFieldBinding() = default;
    ScriptingFieldBinding(const ScriptingFieldBinding& other) = default;
    ScriptingFieldBinding& operator=(const ScriptingFieldBinding& other) = default;

    // A float member takes the value, a double member the value widened, a Boolean member 1 when
    // the value lies outside [-0.001, 0.001] and 0 otherwise (NaN included).
    void SetFloatValue(void* objectData, float value) const;
    // A double member is narrowed; a Boolean member reads 1.0 when its byte is not 0.
    float GetFloatValue(const void* objectData) const;
};
