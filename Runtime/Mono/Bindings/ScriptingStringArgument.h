#pragma once
// A string argument's text for the length of one internal call. ASCII text of up to 256
// characters is narrowed into the object itself, without the runtime's conversion or any heap
// block; longer or non-ASCII text goes through the runtime's UTF-8 conversion and is freed with
// the object. A null string reads as empty text.
//
// The object frees what it holds in its destructor, so a binding keeps it in an inner scope and
// raises only after that scope has closed (see BindingReceivers.h).
#include <cstddef>
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class ScriptingStringArgumentText
{
public:
    static const int32_t kFastPathLimit = 256;

    explicit ScriptingStringArgumentText(ScriptingStringPtr string);
    ~ScriptingStringArgumentText();
    ScriptingStringArgumentText(const ScriptingStringArgumentText&) = delete;
    ScriptingStringArgumentText& operator=(const ScriptingStringArgumentText&) = delete;

    const char* c_str() const { return m_Text; }
    size_t size() const { return m_Length; }

private:
    char m_Buffer[kFastPathLimit + 1];
    char* m_RuntimeText = nullptr;
    const char* m_Text = m_Buffer;
    size_t m_Length = 0;
};
