#pragma once
// Text kept as UTF-16 code units (no terminator) for the text and GUI code. A string either owns
// its units, allocated under its memory label with alignment 16 and released exactly once, or
// refers to units it does not own (a managed string's characters), so a script's text is used
// without a copy. The empty string holds no text and never allocates.
// Decoding UTF-8 gives one unit per code point: code points above U+FFFF become U+FFFD, so the
// units hold no surrogate pairs. Ill-formed UTF-8 gives length 0 (the buffer stays owned); a
// sequence cut by the end of the text ends the conversion with what came before.
// Threads: a string belongs to its owner's thread.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"

struct MonoString;

class UTF16String
{
public:
    explicit UTF16String(MemLabelIdentifier label = kMemUTF16String) : m_Label(label) {}
    UTF16String(const char* utf8, MemLabelIdentifier label);
    UTF16String(const UTF16String& other, MemLabelIdentifier label);
    UTF16String(const UTF16String& other) : UTF16String(other, other.m_Label) {}
    ~UTF16String();

    // Assignments keep this string's label; assigning a string to itself changes nothing.
    UTF16String& operator=(const UTF16String& other);
    UTF16String& operator=(const char* utf8);
    void CopyString(const UTF16String& other) { *this = other; }

    // Adopts units allocated under this string's label (with AllocateText).
    void TakeOwnership(uint16_t* text, int32_t length);
    static uint16_t* AllocateText(size_t bytes, MemLabelIdentifier label);

    // Engine text of the units: a high surrogate followed by a low one becomes one 4-byte
    // sequence, any other unit its 1- to 3-byte form. Empty for the empty string.
    bool ToUTF8String(core::string& out) const;

    // The scripting side (built with the scripting runtime). A null managed string gives the
    // empty string; referencing keeps the managed characters without a copy, valid only while
    // the managed string lives; the empty string converts to null.
    UTF16String(MonoString* managed, MemLabelIdentifier label);
    void ReferenceScriptingString(MonoString* managed);
    MonoString* ToScriptingString() const;

    const uint16_t* GetText() const { return m_Text; }
    int32_t GetLength() const { return m_Length; }
    bool OwnsText() const { return m_Owns; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    void Release();
    void AssignUTF8(const char* utf8, size_t length);
    void AssignCopy(const uint16_t* units, int32_t length);

    uint16_t* m_Text = nullptr;
    int32_t m_Length = 0;
    bool m_Owns = false;
    MemLabelIdentifier m_Label;
};
