#pragma once
// What the parts of the log share among themselves.
#include <cstdarg>
#include "Runtime/Core/Logging/LogAssert.h"

// Calls every cleaned-log handler with the format and arguments, under the log lock.
void WriteCleanedLog(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

class Mutex;
// Guards the log stream, the stored path and the cleaned log; recursive.
Mutex& LogLock();
