#pragma once
// The player's immediate exits: start-up failures that end the process without any teardown.
// Log writes reach the file as they are made, but the stream itself is still open and the C
// library's buffers of the standard streams are not flushed by _exit: this helper puts
// everything on disk and closes the log file before the process ends, so the message that
// explains the exit is never lost.

// Logs the message as an error when one is given, then exits with the status.
[[noreturn]] void ExitPlayerImmediately(int status, const char* errorFormat = nullptr, ...) __attribute__((format(printf, 2, 3)));
