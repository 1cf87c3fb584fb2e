#include "Modules/NetworkSockets/SocketErrors.h"
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"

bool LogSocketError(const char* message, int error, int32_t identifier)
{
    char text[512];
    char reason[256];
    // The GNU strerror_r answers a pointer that may or may not be the buffer.
    const char* systemText = strerror_r(error, reason, sizeof(reason));
    snprintf(text, sizeof(text), "Socket: %s, error: %s(%d)", message, systemText, error);
    LogMessage(text, 0, __FILE__, __LINE__, kLogError, 0, identifier);
    return true;
}

bool CheckSocketError(int result, int error, const char* message, int tolerated, int32_t identifier)
{
    if (result >= 0 || error == tolerated)
        return false;
    if (message != nullptr)
        LogSocketError(message, error, identifier);
    return true;
}

bool SocketWouldBlock(int error)
{
    return error == EAGAIN || error == EINPROGRESS || error == EINTR;
}

bool SocketWasInterrupted(int error)
{
    return error == EINTR;
}

int GetLastSocketError()
{
    return errno;
}

void SetLastSocketError(int error)
{
    errno = error;
}

void CloseSocketDescriptor(int descriptor)
{
    if (descriptor != -1)
        close(descriptor);
}

core::string SocketErrorText(int error)
{
    char reason[256];
    return core::string(strerror_r(error, reason, sizeof(reason)));
}
