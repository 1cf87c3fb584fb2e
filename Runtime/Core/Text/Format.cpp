#include "Runtime/Core/Text/Format.h"
#include <cstdio>

static const int kFormatBufferSize = 10240;

core::string FormatStringVA(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return core::string(buffer, strlen(buffer), kMemString);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = FormatStringVA(format, args);
    va_end(args);
    return result;
}
