/*
 * Replaces "{0}" to "{9}" in a message with C strings, in two passes through the same code. The
 * first call of ExpandPlaceholders has no output and only measures; the second writes into a
 * buffer of that size. Both must get the same message and arguments, or the measured size no
 * longer fits.
 */
#include "Runtime/Core/Text/Placeholders.h"
#include "Runtime/Core/Text/Format.h"
#include <cstring>

namespace
{
// Writes into the output when there is one; always counts.
struct PlaceholderWriter
{
    char* output;
    size_t length = 0;

    void Put(const char* text, size_t n)
    {
        if (output)
            memcpy(output + length, text, n);
        length += n;
    }
    void Put(char c) { Put(&c, 1); }
};
} // namespace

void ExpandPlaceholders(const char* message, PlaceholderArguments& arguments, char* output)
{
    PlaceholderWriter out{output};
    const char* p = message;
    while (*p)
    {
        char c = *p;
        if (c == '{')
        {
            if (p[1] == '{')
            {
                out.Put('{');
                p += 2;
                continue;
            }
            const char* close = strchr(p + 1, '}');
            // Only one digit counts, and the rest up to the brace is skipped: "{12}" means
            // argument 1. Braces without a leading digit vanish with their content.
            if (p[1] >= '0' && p[1] <= '9')
            {
                int index = p[1] - '0';
                if (index < arguments.count)
                    out.Put(arguments.arguments[index].text, arguments.arguments[index].length);
                else
                {
                    // Without such an argument the placeholder stays in the text; an unclosed one
                    // takes the rest of the message and gains a brace.
                    const char* end = close ? close : p + 1 + strlen(p + 1);
                    out.Put('{');
                    out.Put(p + 1, size_t(end - (p + 1)));
                    out.Put('}');
                }
            }
            if (close == nullptr)
                break;
            p = close + 1;
            continue;
        }
        if (c == '}' && p[1] == '}')
        {
            out.Put('}');
            p += 2;
            continue;
        }
        out.Put(c);
        ++p;
    }
    if (output)
        output[out.length] = 0;
    arguments.outputSize = out.length + 1;
}

core::string FormatPlaceholders(const char* message, ...)
{
    PlaceholderArguments arguments;
    va_list args;
    va_start(args, message);
    // Only the pointers are kept, so the strings must live until the return.
    while (const char* text = va_arg(args, const char*))
    {
        if (arguments.count == PlaceholderArguments::kMaxArguments)
            break; // further arguments are ignored
        arguments.arguments[arguments.count].text = text;
        arguments.arguments[arguments.count].length = strlen(text);
        ++arguments.count;
    }
    va_end(args);

    // Without arguments nothing is expanded, so "{{" stays doubled.
    if (arguments.count == 0)
        return core::string(message, kMemString);

    ExpandPlaceholders(message, arguments, nullptr);
    size_t size = size_t(arguments.outputSize);
    // Short results stay on the stack; longer ones take a temporary block.
    const size_t kStackLimit = 2000;
    char stackBuffer[kStackLimit];
    char* buffer = size < kStackLimit ? stackBuffer : static_cast<char*>(TOVAN_MALLOC_ALIGNED(kMemTempAlloc, size, 1));
    if (buffer == nullptr)
        return core::string(kMemString);
    ExpandPlaceholders(message, arguments, buffer);
    // The size includes the NUL, which is left out here.
    core::string result(buffer, size - 1, kMemString);
    if (buffer != stackBuffer)
        TOVAN_FREE(kMemTempAlloc, buffer);
    return result;
}
