/*
 * Checks the 32-digit hex text of a Hash128: formatting from bytes or from four 32-bit words, and
 * parsing that takes short, overlong and non-hex input without failing.
 */
#include "Runtime/Core/Encoding/Hash128Text.h"
#include <gtest/gtest.h>

TEST(Hash128Text, BytesInOrderHighNibbleFirst)
{
    Hash128 hash;
    EXPECT_EQ(Hash128ToString(hash), "00000000000000000000000000000000");
    const uint8_t bytes[16] = {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78, 0x89, 0x9A, 0xAB, 0xBC, 0xCD, 0xDE, 0xEF, 0xF0};
    Hash128FromBytes(hash, bytes, sizeof(bytes));
    // Byte order: not the GUID form, which would write each word's nibbles reversed.
    EXPECT_EQ(Hash128ToString(hash), "0112233445566778899aabbccddeeff0");
    EXPECT_EQ(Hash128ToString(hash).get_memory_label(), kMemString);
    // A word holds its first byte lowest, so 0x34231201 prints as 01122334.
    EXPECT_EQ(Hash128WordsToString(0x34231201u, 0x78675645u, 0xBCAB9A89u, 0xF0EFDECDu), "0112233445566778899aabbccddeeff0");
    EXPECT_EQ(StringToHash128(Hash128ToString(hash)), hash);
}

TEST(Hash128Text, ParsingIsForgiving)
{
    // Either letter case is read, and bytes the text does not reach are zero.
    Hash128 hash = StringToHash128(core::string("ABcd"));
    EXPECT_EQ(hash.bytes[0], 0xAB);
    EXPECT_EQ(hash.bytes[1], 0xCD);
    EXPECT_EQ(hash.bytes[2], 0);

    EXPECT_EQ(StringToHash128(core::string("zz")).bytes[0], 0);
    // A lone digit makes no full byte, so the hash stays all zero.
    EXPECT_EQ(StringToHash128(core::string("1")), Hash128());
    EXPECT_EQ(StringToHash128(core::string("123")).bytes[1], 0);  // the odd last character is ignored

    core::string text("0112233445566778899aabbccddeeff0");
    // Of these 64 digits, those after the first 32 are ignored.
    core::string longer = text + "ffffffffffffffffffffffffffffffff";
    EXPECT_EQ(StringToHash128(longer), StringToHash128(text));
}
