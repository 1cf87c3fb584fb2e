/*
 * Makes the WebM test files by running a Python script and hands out their paths and bytes. The
 * folder is made on first use and shared by the whole process; the test fixture checks it and
 * registers it as an allowed root before a test body runs.
 */
#include "Modules/Video/Tests/WebMFixtures.h"

#include <cstdio>
#include <cstdlib>
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace videotests
{
const std::string& WebMFixtureFolder()
{
    static TemporaryFolder folder;
    static std::string made;
    static bool tried = false;
    // The flag is set before the script runs, so a failure is not retried: later calls answer the
    // empty text at once.
    if (!tried)
    {
        tried = true;
        const char* root = std::getenv("TOVAN_SOURCE_DIR");
        if (root)
        {
            const ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/Modules/Video/Tests/make_webm_fixtures.py", folder.Path()});
            if (result.exitCode == 0)
                made = folder.Path();
            else
                ADD_FAILURE() << "making the WebM fixtures failed: " << result.output;
        }
        else
            ADD_FAILURE() << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    }
    return made;
}

std::string WebMFixture(const char* name)
{
    return WebMFixtureFolder() + "/" + name;
}

// A file that cannot be opened gives an empty vector, so callers check the size.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

void WebMFixtureTest::SetUp()
{
    LocalDiskFixture::SetUp();
    ASSERT_FALSE(WebMFixtureFolder().empty());
    // The fixtures live outside the test's own folder: they are the data this test's game owns.
    static bool rooted = AddConfinementRoot(WebMFixtureFolder().c_str());
    // The root is added once per process, and its result is checked again in every test.
    ASSERT_TRUE(rooted);
}
} // namespace videotests
