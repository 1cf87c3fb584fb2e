#pragma once
// A look at prefs text before the XML parser gets it. The parser recurses once per nested
// element, so a small hostile file overflows the stack, and in UTF-8 mode it steps over a
// character's whole length, so text ending part-way through one makes it read past the end.
// Neither can happen in a file the store wrote: its elements nest two deep (the root and its
// pref elements), and the parser only reads a file as UTF-8 when the file asks for it.
#include <cstddef>
#include <cstdint>

enum PrefsTextVerdict : int32_t
{
    kPrefsTextReadable = 0,
    kPrefsTextTooDeep = 1,         // elements nest deeper than the prefs format's two levels
    kPrefsTextBadUtf8 = 2,         // read as UTF-8, but invalid or cut off inside a character
    kPrefsTextOddDeclaration = 3,  // an XML declaration holding bytes outside ASCII
};

struct PrefsTextScreen
{
    PrefsTextVerdict verdict = kPrefsTextReadable;
    // The parser will read the text as UTF-8 (so it was checked to be UTF-8). When false the
    // caller must make the parser read the text byte by byte, whatever a declaration says.
    bool utf8 = false;
};

// The text as the parser sees it: up to its first NUL byte. readAsUtf8: the caller parses it
// as UTF-8 whatever it declares; otherwise it is UTF-8 only when it starts with a byte order
// mark or its first top-level declaration names no encoding or a UTF-8 one.
PrefsTextScreen ScreenPrefsText(const char* text, size_t size, bool readAsUtf8);

// A few words for the log: why the text was refused.
const char* DescribePrefsTextVerdict(PrefsTextVerdict verdict);
