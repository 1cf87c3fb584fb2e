/*
 * Holds a managed string as zero-terminated text: the constructor tries to narrow it into the
 * object's own buffer and falls back to the runtime's conversion, whose block the destructor gives
 * back.
 */
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include <cstring>
#include "Runtime/Core/Encoding/UTF16Narrowing.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

ScriptingStringArgumentText::ScriptingStringArgumentText(ScriptingStringPtr string)
{
    m_Buffer[0] = '\0';
    if (string == nullptr)
        return;
    const int32_t length = GetScriptingStringLengthUnchecked(string);
    if (length <= kFastPathLimit && ConvertUTF16ToASCII(m_Buffer, GetScriptingStringChars(string), length))
    {
        m_Buffer[length] = '\0';
        m_Length = size_t(length);
        return;
    }
    m_RuntimeText = g_ScriptingRuntime.mono_string_to_utf8(string);
    if (m_RuntimeText == nullptr)
    {
        // A narrowing that failed part way may have left characters behind, so the buffer is
        // emptied again; m_Text still points at it and m_Length is still 0.
        m_Buffer[0] = '\0';
        return;
    }
    m_Text = m_RuntimeText;
    m_Length = strlen(m_RuntimeText);
}

ScriptingStringArgumentText::~ScriptingStringArgumentText()
{
    if (m_RuntimeText != nullptr)
        g_ScriptingRuntime.mono_tovan_g_free(m_RuntimeText);
}
