#pragma once
// What the text tests share: the recording device of the texture tests, the font engine started
// over the test fonts (made at build time in TOVAN_TEXT_TEST_FONTS), and fonts made in code.
#include <cstdint>
#include <string>
#include <vector>
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/FontImpl.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"

namespace texttest
{
// The test fonts' folder; fails the running test when the variable is not set.
std::string TestFontsFolder();
std::vector<uint8_t> ReadTestFont(const char* name);

struct UploadedRect
{
    int x, y, width, height;
    std::vector<uint8_t> bytes;
};

class FontTest : public texturetest::TextureDeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A dynamic font of the embedded file (empty: none), awakened as after loading.
    Font* NewDynamicFont(const char* file, int size, const char* name = "TovanTest");
    // A static font of the given size holding the records.
    Font* NewStaticFont(int size, const std::vector<CharacterInfo>& records);

    std::vector<Font*> fonts;
    std::vector<UploadedRect> subUploads;
};
}
