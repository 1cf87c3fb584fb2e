#pragma once
// Error reporting of the socket layer. The error number travels as an argument from the call that
// failed: errno is the calling thread's, and any call made between the failure and the report
// (a log write, a close) may change it.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Logs "Socket: <message>, error: <system text>(<error>)" as an error under the log identifier.
// Always true, so that a failing branch can return it.
bool LogSocketError(const char* message, int error, int32_t identifier = 0);

// For the result of a socket call and the error number it left: false when the result is not
// negative, or when the error is the tolerated one; otherwise true, after logging through
// LogSocketError when a message is given.
bool CheckSocketError(int result, int error, const char* message, int tolerated, int32_t identifier = 0);

// EAGAIN, EINPROGRESS or EINTR: the call should be retried later.
bool SocketWouldBlock(int error);
bool SocketWasInterrupted(int error);

// The calling thread's last socket error (errno), read right after the failing call.
int GetLastSocketError();
void SetLastSocketError(int error);
// Closes a bare descriptor (-1 is ignored).
void CloseSocketDescriptor(int descriptor);
// The system's text for an error number.
core::string SocketErrorText(int error);
