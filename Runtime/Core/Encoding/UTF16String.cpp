/*
 * Keeps three fields in step: a unit pointer, a length and a flag saying whether Release frees the
 * units. The assignments run Release first, because AssignUTF8 and AssignCopy overwrite the
 * pointer without freeing it and simply return on empty input, counting on the fields being clear
 * already. Copying duplicates the units even when the other string only refers to its own, so the
 * copy does not depend on how long they live.
 */
#include "Runtime/Core/Encoding/UTF16String.h"
#include <cstring>
#include "Runtime/Core/Encoding/UnicodeConversion.h"
#include "Runtime/Core/Encoding/UnicodeText.h"
#include "Runtime/Memory/MemoryMacros.h"

UTF16String::UTF16String(const char* utf8, MemLabelIdentifier label) : m_Label(label)
{
    AssignUTF8(utf8, utf8 != nullptr ? strlen(utf8) : 0);
}

UTF16String::UTF16String(const UTF16String& other, MemLabelIdentifier label) : m_Label(label)
{
    AssignCopy(other.m_Text, other.m_Length);
}

UTF16String::~UTF16String()
{
    Release();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Releasing first would free the very units about to be copied.
    if (&other == this)
        return *this;
    Release();
    AssignCopy(other.m_Text, other.m_Length);
    return *this;
}

UTF16String& UTF16String::operator=(const char* utf8)
{
    Release();
    AssignUTF8(utf8, utf8 != nullptr ? strlen(utf8) : 0);
    return *this;
}

void UTF16String::TakeOwnership(uint16_t* text, int32_t length)
{
    Release();
    m_Text = text;
    m_Length = length;
    m_Owns = true;
}

uint16_t* UTF16String::AllocateText(size_t bytes, MemLabelIdentifier label)
{
    return static_cast<uint16_t*>(TOVAN_MALLOC_ALIGNED(label, bytes, 16));
}

bool UTF16String::ToUTF8String(core::string& out) const
{
    // A null pointer or a negative length is passed on as a count of 0; a negative length cast to
    // size_t would become a huge count.
    return UTF16ToUTF8String(m_Text, m_Text != nullptr && m_Length > 0 ? size_t(m_Length) : 0, out);
}

void UTF16String::Release()
{
    if (m_Owns && m_Text != nullptr)
        TOVAN_FREE(m_Label, m_Text);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

void UTF16String::AssignUTF8(const char* utf8, size_t length)
{
    if (length == 0)
        return;
    // One unit per byte always suffices: no sequence gives more units than it has bytes.
    m_Text = AllocateText(length * sizeof(uint16_t), m_Label);
    m_Owns = true;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(utf8);
    uint16_t* target = m_Text;
    const ConversionResult result = ConvertUTF8ToUTF16(source, source + length, target, m_Text + length);
    // The conversion has moved target past the last unit written, so the difference is the length:
    // the bytes 41 E2 82 AC give 2 units in a buffer with room for 4.
    m_Length = result == kConversionSourceIllegal ? 0 : int32_t(target - m_Text);
}

void UTF16String::AssignCopy(const uint16_t* units, int32_t length)
{
    if (units == nullptr || length <= 0)
        return;
    m_Text = AllocateText(size_t(length) * sizeof(uint16_t), m_Label);
    memcpy(m_Text, units, size_t(length) * sizeof(uint16_t));
    m_Length = length;
    m_Owns = true;
}
