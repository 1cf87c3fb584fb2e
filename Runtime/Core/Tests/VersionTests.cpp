/*
 * Checks how version text is parsed into an EngineVersion and how the build's own texts fit
 * together. A table drives the parser test: each row gets a fresh LogCapture, so the return value,
 * the fields and the logged error are judged together. The other tests compare what the build
 * reports with kEngineVersionText, either by parsing it or by cutting the revision out of a longer
 * text. Some values are written out in full and have to change along with the version.
 */
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Core/Version/EngineVersion.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace
{
struct VersionCase
{
    const char* text;
    // On an error, the fields read so far keep their values and the rest are 0: "2017.2.0b?" still
    // reports beta, while "2017.2.0q1" has release type 0.
    EngineVersion expected;
    const char* error;   // the logged text, or null for a clean parse
};

// Text may end after any number, which makes it a final release with build number 0. The digits
// after 'x' are not kept, and text behind a complete build number is ignored, as in
// "5.6.1f1-extra".
const VersionCase kVersionCases[] = {
    {"2017.2.0b11", {2017, 2, 0, kReleaseBeta, 11}, nullptr},
    {"2017.2.0B11", {2017, 2, 0, kReleaseBeta, 11}, nullptr},
    {"2017.2", {2017, 2, 0, kReleaseFinal, 0}, nullptr},
    {"5.6.1x3", {5, 6, 1, kReleaseExperimental, 0}, nullptr},
    {"5.6.1a", {5, 6, 1, kReleaseAlpha, 0}, nullptr},
    {"5.6.1p2", {5, 6, 1, kReleasePatch, 2}, nullptr},
    {"5.6.1f1-extra", {5, 6, 1, kReleaseFinal, 1}, nullptr},
    {"", {0, 0, 0, kReleaseFinal, 0}, nullptr},
    {"2017.2.x", {2017, 2, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got x"},
    {"2017-2", {2017, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got -"},
    {"2017.2.0q1", {2017, 2, 0, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
    {"2017.2.0b?", {2017, 2, 0, kReleaseBeta, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got ?"},
    {"v2017", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
    // Numbers beyond the int32 range stop at its limit instead of wrapping.
    {"2147483647.1", {2147483647, 1, 0, kReleaseFinal, 0}, nullptr},
    {"2017.99999999999999999999.1", {2017, 2147483647, 0, 0, 0}, "Invalid version provided - number too large"},
    {"1.2.3b4294967296", {1, 2, 3, kReleaseBeta, 2147483647}, "Invalid version provided - number too large"},
};
}

TEST(EngineVersion, ParsesTableOfTexts)
{
    for (const VersionCase& c : kVersionCases)
    {
        LogCapture log;
        EngineVersion version;
        version.buildNumber = 99; // every field is written, also on failure
        bool parsed = ParseEngineVersion(version, c.text);
        EXPECT_EQ(parsed, c.error == nullptr) << c.text;
        EXPECT_EQ(version.majorNumber, c.expected.majorNumber) << c.text;
        EXPECT_EQ(version.minorNumber, c.expected.minorNumber) << c.text;
        EXPECT_EQ(version.revisionNumber, c.expected.revisionNumber) << c.text;
        EXPECT_EQ(version.releaseType, c.expected.releaseType) << c.text;
        EXPECT_EQ(version.buildNumber, c.expected.buildNumber) << c.text;
        if (c.error != nullptr)
        {
            // ASSERT rather than EXPECT, because the next lines read the first entry.
            ASSERT_EQ(log.Entries().size(), 1u) << c.text;
            EXPECT_EQ(log.Entries()[0].message, c.error);
            EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
        }
        else
            EXPECT_TRUE(log.Entries().empty()) << c.text << ": " << log.All();
    }
}

TEST(EngineVersion, RunningVersionIsTheVersionText)
{
    EngineVersion parsed;
    ASSERT_TRUE(ParseEngineVersion(parsed, kEngineVersionText));
    const EngineVersion& running = GetEngineVersion();
    EXPECT_EQ(running.majorNumber, 2017);
    EXPECT_EQ(running.minorNumber, parsed.minorNumber);
    EXPECT_EQ(running.revisionNumber, parsed.revisionNumber);
    EXPECT_EQ(running.releaseType, kReleaseBeta);
    EXPECT_EQ(running.buildNumber, 11);
}

TEST(BuildInfo, VersionTextsShareTheVersionAndRevision)
{
    std::string withRevision = GetEngineVersionWithRevision();
    std::string underscore = GetEngineVersionUnderscoreRevision();
    std::string version = kEngineVersionText;
    EXPECT_EQ(version, "2017.2.0b11");
    // A revision of 12 characters plus " (" and ")" makes 15; with one underscore it makes 13.
    ASSERT_EQ(withRevision.size(), version.size() + 15);
    ASSERT_EQ(underscore.size(), version.size() + 13);
    // Skips the version and the underscore, leaving only the revision.
    std::string revision = underscore.substr(version.size() + 1);
    EXPECT_EQ(withRevision, version + " (" + revision + ")");
    EXPECT_EQ(underscore, version + "_" + revision);
    EXPECT_EQ(revision.find_first_not_of("0123456789abcdef"), std::string::npos) << revision;

    // Six hex digits are 24 bits, hence the upper limit of 16777215.
    EXPECT_EQ(GetNumericRevision(), uint32_t(strtoul(revision.substr(0, 6).c_str(), nullptr, 16)));
    EXPECT_LE(GetNumericRevision(), 16777215u);
}

TEST(BuildInfo, FixedBuildTimeAndBranch)
{
    EXPECT_EQ(GetBuildTime(), 1505376143u);
    std::string branch = GetBuildBranch();
    // Searching backwards from position 0 can only match at the start, so this tests a prefix.
    EXPECT_EQ(branch.rfind("2017.2/linux64/", 0), 0u) << branch;
}
