#pragma once
// The scanner of the expression language: one per parse, over a private copy of the text. All its
// memory comes from the engine allocator under the "Utility" label; running out of it fails the
// parse instead of ending the process.
#include <cstddef>

union EXPRESSIONSTYPE;

// Opens a scanner over `length` bytes of `text` (no terminator needed). 0 on success, 2 when
// memory ran out (nothing is left to close then).
int ExpressionScanOpen(const char* text, size_t length, void** scanner);
// The next token number with its value; 0 at the end of the text, and from the first failure on.
int ExpressionScanNext(EXPRESSIONSTYPE* value, void* scanner);
// Whether the scanner ran out of memory while scanning.
bool ExpressionScanFailed(void* scanner);
void ExpressionScanClose(void* scanner);
