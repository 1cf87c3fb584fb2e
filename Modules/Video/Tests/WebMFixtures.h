#pragma once
// The WebM files the reader's tests open, made once per test run by ffmpeg and vpxdec
// (make_webm_fixtures.py) into a folder that the media path check accepts, and a fixture that
// runs each test on a local-disk file system.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Testing/Files/LocalDiskFixture.h"

namespace videotests
{
// The folder holding a.webm, nodur.webm, vp9.webm, audio.webm, opus.webm, alpha.webm, color.webm and ref.yuv;
// fails the running test (and answers an empty text) when they could not be made.
const std::string& WebMFixtureFolder();
std::string WebMFixture(const char* name);
std::vector<uint8_t> ReadWholeFile(const std::string& path);

class WebMFixtureTest : public LocalDiskFixture
{
protected:
    void SetUp() override;
};
} // namespace videotests
