// The managed side of UTF16String: from and to managed strings, and referencing a managed
// string's characters without a copy.
#include "Runtime/Core/Encoding/UTF16String.h"
#include <cstring>
#include "Runtime/Core/Encoding/UnicodeConversion.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingObjects.h"

UTF16String::UTF16String(MonoString* managed, MemLabelIdentifier label) : m_Label(label)
{
    if (managed == nullptr)
        return;
    const core::string utf8 = ScriptingStringToUtf8(managed);
    AssignUTF8(utf8.c_str(), utf8.size());
}

void UTF16String::ReferenceScriptingString(MonoString* managed)
{
    Release();
    const int32_t length = managed != nullptr ? GetScriptingStringLength(managed) : 0;
    if (length <= 0)
        return;
    m_Text = const_cast<uint16_t*>(GetScriptingStringChars(managed));
    m_Length = length;
    m_Owns = false;
}

MonoString* UTF16String::ToScriptingString() const
{
    if (m_Text == nullptr || m_Length <= 0)
        return nullptr;
    // At most 3 bytes per unit (a pair takes 4 for 2 units), so 4 per unit leaves room for the end.
    const size_t room = size_t(m_Length) * 4;
    uint8_t* buffer = static_cast<uint8_t*>(TOVAN_MALLOC(kMemTempAlloc, room));
    memset(buffer, 0, room);
    const uint16_t* source = m_Text;
    uint8_t* target = buffer;
    ConvertUTF16ToUTF8(source, m_Text + m_Length, target, buffer + room - 1);
    *target = 0;
    MonoString* managed = CreateScriptingString(reinterpret_cast<const char*>(buffer));
    TOVAN_FREE(kMemTempAlloc, buffer);
    return managed;
}
