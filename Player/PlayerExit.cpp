/*
 * Logs an optional message, flushes the output streams and ends through _exit, which skips atexit
 * handlers and static destructors.
 */
#include "Player/PlayerExit.h"
#include <cstdarg>
#include <cstdio>
#include <unistd.h>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/Text/Format.h"

void ExitPlayerImmediately(int status, const char* errorFormat, ...)
{
    if (errorFormat != nullptr)
    {
        va_list args;
        va_start(args, errorFormat);
        core::string message = FormatStringVA(errorFormat, args);
        va_end(args);
        ErrorString(message.c_str());
    }
    FILE* log = GetLogFile();
    fflush(stdout);
    fflush(stderr);
    // A log that is a standard stream was flushed above and is not closed.
    if (log != nullptr && log != stdout && log != stderr)
    {
        fflush(log);
        // fflush only hands the bytes to the kernel; fsync waits for the disk.
        fsync(fileno(log));
        // Whatever writes after this point goes to the standard output instead of a closed stream.
        OpenLogFile(nullptr);
        fclose(log);
    }
    _exit(status);
}
