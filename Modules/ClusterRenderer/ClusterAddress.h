#pragma once
// The address texts of the cluster's command-line options: "[prefix/]host:port", where host and
// port are made of digits, '.' and '*' only. A host text that begins with '*' means any local
// address, a port text that begins with '*' port 0; the host text may be empty.
#include <cstdint>

// Room for the longest host text the options may carry, and its terminator.
constexpr int32_t kClusterHostTextCapacity = 24;
constexpr int32_t kClusterPortTextLength = 5;
// The longest address text a node keeps.
constexpr int32_t kClusterAddressTextLength = 127;

// Splits the text into a zero-terminated host text and a port. A text without ':' logs "Invalid
// IP format"; other characters, a '/' after the last ':', a host over 23 or a port over 5
// characters, or a text over 127 characters log "Invalid IP or Port". On failure the outputs
// are an empty host text and port 0.
[[nodiscard]] bool ParseIpAndPort(const char* address, char (&host)[kClusterHostTextCapacity], int32_t& port);
