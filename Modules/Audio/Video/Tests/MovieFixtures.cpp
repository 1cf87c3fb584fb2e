/*
 * Makes the movie files by running a Python script on first use, reads them whole, and redirects
 * standard error into a temporary file so a test can inspect it.
 */
#include "Modules/Audio/Video/Tests/MovieFixtures.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace videotexturetest
{
const std::string& MovieFixtureFolder()
{
    static TemporaryFolder folder;
    static std::string made;
    static bool tried = false;
    if (!tried)
    {
        // Set before the script runs, so a failure is reported once and later calls just return
        // the empty path.
        tried = true;
        const char* root = std::getenv("TOVAN_SOURCE_DIR");
        if (root == nullptr)
            ADD_FAILURE() << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
        else
        {
            const ChildResult result =
                RunProgram("/usr/bin/python3", {std::string(root) + "/Modules/Audio/Video/Tests/make_movie_fixtures.py", folder.Path()});
            if (result.exitCode == 0)
                made = folder.Path();
            else
                ADD_FAILURE() << "making the movie fixtures failed: " << result.output;
        }
    }
    return made;
}

std::vector<uint8_t> ReadMovieFixture(const char* name)
{
    // Stays empty when the file cannot be opened, so callers see a missing file as zero bytes.
    std::vector<uint8_t> bytes;
    const std::string path = MovieFixtureFolder() + "/" + name;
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

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    char path[] = "/tmp/movie-stderr-XXXXXX";
    m_File = mkstemp(path);
    // Copied only after mkstemp has replaced the X characters in place with the real name.
    m_Path = path;
    m_Saved = dup(2);
    dup2(m_File, 2);
}

StderrCapture::~StderrCapture()
{
    // Puts the original stream back if the test has not already done so by calling Text.
    Text();
    if (m_File >= 0)
        close(m_File);
    unlink(m_Path.c_str());
}

std::string StderrCapture::Text()
{
    std::fflush(stderr);
    // The first call ends the capture; later calls skip this and read the same text again.
    if (m_Saved >= 0)
    {
        dup2(m_Saved, 2);
        close(m_Saved);
        m_Saved = -1;
    }
    std::string text;
    // The duplicated descriptor shares its file offset with this one, so writing left it at the
    // end.
    lseek(m_File, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_File, buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(n));
    return text;
}
}
