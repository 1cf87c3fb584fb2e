#pragma once
// Numeric addresses: binding a datagram socket that takes IPv4 and IPv6 alike, parsing and
// printing numeric host and port texts, and the local port of a bound socket. The messages of
// these helpers go to the console log.
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include "Runtime/Core/Containers/String.h"

// Resolves host (null: any address) and port for a passive datagram socket and binds the first
// IPv6 result that can be switched to dual mode, else the first result of any family. The family
// bound goes to family. The descriptor, or -1.
int BindDualStackSocket(const char* host, uint16_t port, int* family);

// A numeric host of the family (AF_INET, or AF_INET6, which also takes an IPv4 text and maps it)
// with the port into address (zeroed to its full length first). The address length, or -1.
int ParseNumericAddress(const char* host, uint16_t port, sockaddr* address, size_t addressSize, int family);

// "host:port" in numeric form; "xxxx:xx" when the address cannot be printed.
core::string FormatNumericAddress(const sockaddr* address, int length);

// The numeric host into host (hostSize bytes with its terminating zero) and the port, -1 when the
// address cannot be printed.
void GetNumericHostAndPort(const sockaddr* address, int length, char* host, size_t hostSize, int* port);

// The port a bound descriptor listens on, in host order, or -1.
int GetSocketLocalPort(int descriptor);
