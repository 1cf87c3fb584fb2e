// libFuzzer target: date-time text and engine-version text, each read from the whole input as a
// C string. A date that parses writes back as text that parses to the same ticks; a refused one
// gives ticks 0. Neither reader may overflow, whatever the digits and signs.
#include "Runtime/Core/Version/DateTime.h"
#include "Runtime/Core/Version/EngineVersion.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    WriteSeed(folder, "date-full", "2016-02-29T12:00:00.1234567");
    WriteSeed(folder, "date-short", "2000-03-01");
    WriteSeed(folder, "date-last", "9999-12-31T23:59:59.9999999");
    WriteSeed(folder, "date-bad-month", "2017-13-01T00:00:00");
    // Once passed the range check with a negative day and overflowed the tick arithmetic.
    WriteSeed(folder, "datetime-negative-day", std::string("2-5--2\0", 7));
    WriteSeed(folder, "version-full", "2017.2.0b11");
    WriteSeed(folder, "version-experimental", "5.6.1x");
    WriteSeed(folder, "version-huge", "99999999999.1.2f3");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);  // the bytes, then a terminator

    DateTime time = DateTimeFromText(text.c_str());
    FUZZ_CHECK(time.ticks >= 0);
    core::string written;
    FUZZ_CHECK(DateTimeToText(time, written, 1));
    FUZZ_CHECK(DateTimeFromText(written.c_str()).ticks == time.ticks);

    EngineVersion version;
    (void)ParseEngineVersion(version, text.c_str());
    FUZZ_CHECK(version.majorNumber >= 0 && version.minorNumber >= 0 && version.revisionNumber >= 0 && version.buildNumber >= 0);
    return 0;
}
