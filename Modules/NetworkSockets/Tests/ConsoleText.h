#pragma once
// The console text (PrintConsole lines) written while a ConsoleText is alive, for the networking
// tests: the socket layer and the transport print their warnings there instead of logging them.
#include <cstdarg>
#include <cstdio>
#include <string>
#include "Runtime/Core/Logging/LogOutput.h"

class ConsoleText
{
public:
    ConsoleText() { Text().clear(); SetLogOutputHook(&Record); }
    ~ConsoleText() { SetLogOutputHook(nullptr); }
    const std::string& Get() const { return Text(); }
    void Clear() { Text().clear(); }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static bool Record(int32_t type, const char* format, va_list args)
    {
        if (type != kLogOutputConsole)
            return true;
        char line[2048];
        vsnprintf(line, sizeof(line), format, args);
        Text() += line;
        return false;
    }
};
