/*
 * Prepares what a text test runs on and takes it down again in an order that matters. SetUp starts
 * the base fixture first, because it then hooks that fixture's device to record texture
 * sub-uploads, and ends by starting the font engine over the test font tree. The two font makers
 * add what they create to one list, which TearDown empties while the engine is still running.
 */
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include "Modules/TextRendering/Fonts/FontNames.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Runtime/Objects/Object.h"

namespace texttest
{
std::string TestFontsFolder()
{
    const char* folder = std::getenv("TOVAN_TEXT_TEST_FONTS");
    if (folder == nullptr)
    {
        ADD_FAILURE() << "TOVAN_TEXT_TEST_FONTS is not set (CTest sets it to the fonts made at build time)";
        return std::string();
    }
    return folder;
}

std::vector<uint8_t> ReadTestFont(const char* name)
{
    // A file that can't be opened reads as ended at once, so the result is an empty vector.
    std::ifstream file(TestFontsFolder() + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void FontTest::SetUp()
{
    TextureDeviceTest::SetUp();
    device->answers.UploadTextureSubData2D = [this](TextureID, const TextureSubUploadDesc& upload) {
        // The descriptor only points at the pixels, so they are copied to stay readable after the
        // upload call returns.
        const uint8_t* bytes = static_cast<const uint8_t*>(upload.data);
        subUploads.push_back({upload.x, upload.y, upload.width, upload.height, std::vector<uint8_t>(bytes, bytes + upload.dataSize)});
    };
    SetOSFontRoot((TestFontsFolder() + "/tree").c_str());
    InitializeFontEngine();
}

void FontTest::TearDown()
{
    for (Font* font : fonts)
        DestroySingleObject(font);
    fonts.clear();
    CleanupFontEngine();
    SetOSFontRoot("/usr/share/fonts");
    TextureDeviceTest::TearDown();
}

Font* FontTest::NewDynamicFont(const char* file, int size, const char* name)
{
    Font* font = NewObject<Font>();
    font->Reset();
    font->SetName(name);
    font->m_FontSize = size;
    font->m_Texture = NewTexture(name);
    FontImpl& impl = font->GetImpl();
    impl.m_ConvertCase = kDynamicFontConvertCase;
    if (file != nullptr && *file != '\0')
    {
        const std::vector<uint8_t> bytes = ReadTestFont(file);
        impl.m_FontData.assign(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<const char*>(bytes.data()) + bytes.size());
        // As a stored font of the file holds its family.
        impl.m_FontNames.push_back(core::string("TovanTest", kMemFont));
    }
    // The fields are filled before this call, so the awake step finds them as it would after a
    // load.
    font->AwakeFromLoad(kDidLoadFromDisk);
    fonts.push_back(font);
    return font;
}

Font* FontTest::NewStaticFont(int size, const std::vector<CharacterInfo>& records)
{
    Font* font = NewObject<Font>();
    font->Reset();
    font->m_FontSize = size;
    for (const CharacterInfo& record : records)
        font->GetImpl().m_CharacterRects.push_back(record);
    font->AwakeFromLoad(kDidLoadFromDisk);
    fonts.push_back(font);
    return font;
}
}
