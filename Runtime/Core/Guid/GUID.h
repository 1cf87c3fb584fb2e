#pragma once
// The engine's 128-bit identifier of assets, scenes and builds, with its canonical 32-character
// text. The text writes each of the four words least significant nibble first, which is not the
// byte order Hash128 text uses: the two forms must not be mixed.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct GUID
{
    // Serialized under "GUID" as "data[0]" to "data[3]".
    uint32_t data[4];

    GUID() : data{0, 0, 0, 0} {}
    GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    // The all-zero value: parse failures give it, generation never does.
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] && data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
    // Orders by canonical text, character by character.
    bool operator<(const GUID& other) const;

    // Each word is a basic value: files of the other byte order swap it word by word.
    DECLARE_SERIALIZE_NO_PPTR(GUID)
};

template<class TransferFunction>
void GUID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data[0], "data[0]");
    transfer.Transfer(data[1], "data[1]");
    transfer.Transfer(data[2], "data[2]");
    transfer.Transfer(data[3], "data[3]");
}

const size_t kGUIDStringLength = 32;

// Fills 16 bytes with a new random version-4 identifier from the kernel's random source. The C
// library's random state is never used or changed.
void GenerateGUID(void* bytes16);
GUID CreateGUID();

// 32 lower-case hexadecimal characters ("String" label).
core::string GUIDToString(const GUID& guid);
// The same 32 characters, without a terminator.
void GUIDToCharacters(const GUID& guid, char* out32);
// The canonical text in groups of 8-4-4-4-12 joined by '-' (36 characters).
core::string GUIDToDashedString(const GUID& guid);
// Parses the canonical text (either letter case); the null GUID for any other length or any
// non-hexadecimal character.
GUID StringToGUID(const char* text, size_t length);
GUID StringToGUID(const core::string& text);
