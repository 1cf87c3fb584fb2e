/*
 * Generates the image fixtures with a Python script into a new temporary folder, then reads them
 * from there by name. The outcome of the first call is kept, an empty path included, so a failed
 * run is not tried again.
 */
#include "Runtime/Testing/Image/ImageFileFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

const std::string& ImageFixtureFolder()
{
    static const std::string folder = [] {
        const char* source = getenv("TOVAN_SOURCE_DIR");
        char pattern[] = "/tmp/tovan-image-fixtures-XXXXXX";
        // The callers only see an empty folder; say which variable a run by hand is missing.
        if (source == nullptr)
        {
            fprintf(stderr, "TOVAN_SOURCE_DIR is not set: it names the checkout (set by CTest)\n");
            return std::string();
        }
        if (mkdtemp(pattern) == nullptr)
            return std::string();
        const std::string command =
            std::string("python3 '") + source + "/tools/image-fixtures/make_image_fixtures.py' '" + pattern + "'";
        // Static because the captureless exit handler needs it. The handler is registered after
        // the string is built, so it runs before the string is destroyed, and before the script
        // runs, so a failed run's folder is removed too.
        static std::string written(pattern);
        atexit([] { std::error_code ignored; std::filesystem::remove_all(written, ignored); });
        if (system(command.c_str()) != 0)
            return std::string();
        return written;
    }();
    return folder;
}

std::vector<uint8_t> ReadImageFixture(const char* name)
{
    std::ifstream file(ImageFixtureFolder() + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
