/*
 * Builds printf-style text by running vsnprintf on a stack buffer and copying the result into a
 * core::string. FormatString and FormatTempString share FormatWithLabel, differ in the memory
 * label and cut long text silently. FormatStringChecked formats on its own, because it needs the
 * length that vsnprintf reports to refuse such text.
 */
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include <cstdio>

// Every formatted text passes through a buffer of this size on the caller's stack.
static const int kFormatBufferSize = 10240;

static core::string FormatWithLabel(MemLabelIdentifier label, const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        buffer[0] = 0;
    // Up to the first NUL: a "%c" of value 0 ends the text there.
    return core::string(buffer, strlen(buffer), label);
}

core::string FormatStringVA(const char* format, va_list args)
{
    return FormatWithLabel(kMemString, format, args);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = FormatStringVA(format, args);
    va_end(args);
    return result;
}

core::string FormatTempString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = FormatWithLabel(kMemTempAlloc, format, args);
    va_end(args);
    return result;
}

bool FormatStringChecked(core::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char buffer[kFormatBufferSize];
    int written = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // Cleared before the checks, so both failures leave it empty, but after formatting, so an
    // argument may point into the old text.
    out.clear();
    if (written < 0)
    {
        ErrorString("Text could not be formatted (encoding error)");
        return false;
    }
    // The reported length leaves out the NUL: 10239 characters fit, 10240 do not.
    if (written >= kFormatBufferSize)
    {
        ErrorStringFormat("Text of %d characters is longer than the limit of %d characters; refused instead of cut", written, kFormatBufferSize - 1);
        return false;
    }
    out.assign(buffer, strlen(buffer));
    return true;
}

int FormatIntoBufferV(char* buffer, int size, const char* format, va_list args)
{
    // A negative size would turn into a huge size_t; 0 writes nothing and still returns the
    // length.
    return vsnprintf(buffer, size_t(size < 0 ? 0 : size), format, args);
}

int FormatIntoBuffer(char* buffer, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = FormatIntoBufferV(buffer, size, format, args);
    va_end(args);
    return result;
}

int FormattedLengthV(const char* format, va_list args)
{
    va_list copy;
    // Measuring uses up the copy, so the caller can still format with args.
    va_copy(copy, args);
    int result = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return result < 0 ? -1 : result;
}
