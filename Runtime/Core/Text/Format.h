#pragma once
// printf-style text building and conversions between numbers, bytes and text.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Formats through a 10,240-byte buffer: at most 10,239 characters survive. Texts that name a
// file to open or delete must not be built with it when they may be longer; use
// FormatStringChecked instead.
core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string FormatStringVA(const char* format, va_list args);
// As FormatString, but reports false instead of cutting the text.
bool FormatStringChecked(core::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatIntoBuffer(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatIntoBufferV(char* buffer, int size, const char* format, va_list args);
int FormattedLengthV(const char* format, va_list args);
// "Sprite {0} matches {1}" with C-string arguments ended by a null pointer.
core::string FormatPlaceholders(const char* message, ...);
// Temporary text under the "TempAlloc" label.
core::string FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));

core::string IntToString(int32_t value);
core::string UnsignedIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
core::string DoubleToString(double value);
core::string FloatToString(float value, const char* format = "%f");

int64_t StringToInt(const char* text);
uint64_t StringToUInt(const char* text);
int64_t StringToInt64(const char* text);
uint64_t StringToUInt64(const char* text);
float StringToFloat(const char* text, int32_t* endOffset = nullptr);
bool IsNumber(const char* text);
bool IsNumber(const core::string& text);

// Reads 2n hex characters; false (and nothing trusted in out) when the text is shorter or not hex.
bool HexToBytes(const char* hex, size_t textLength, size_t n, uint8_t* out);
void BytesToHex(const uint8_t* bytes, size_t n, char* out);
core::string BytesToHexString(const void* bytes, size_t n);
core::string Digest16ToHexString(const uint8_t* digest);
core::string Digest20ToHexString(const uint8_t* digest);
core::string FormatBytes(int64_t size);
