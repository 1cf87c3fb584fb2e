#pragma once
// Backslash escapes for line breaks and backslashes, so a text fits on one line:
// CR -> "\r", LF -> "\n", backslash -> "\\".
#include "Runtime/Core/Containers/String.h"

void EscapeString(core::string& text);
// Reverses EscapeString. A backslash before any other byte is dropped ("\t" gives "t"); a
// backslash before a NUL byte, or at the very end, stays.
void UnescapeString(core::string& text);
