#pragma once
// The name of a session's folder of stored events: its stamp in decimal (seconds since the Unix
// epoch times 100000 plus a process-wide 16-bit counter, so the last five digits are the counter),
// a point, and the XXH32 of the session header text in eight lower-case hexadecimal digits.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

struct SessionStamp
{
    uint64_t stamp = 0;
    uint32_t seconds = 0;
    uint16_t counter = 0;
};

const uint32_t kSessionHeaderHashSeed = 0x8f37154b;

// A new stamp for now; the counter is shared by every thread that takes stamps.
SessionStamp TakeSessionStamp();
// The same from given seconds (tests).
SessionStamp TakeSessionStampAt(uint32_t seconds);
uint32_t HashSessionHeader(const core::string& header);
core::string MakeSessionFolderName(uint64_t stamp, const core::string& header);
