// The texture download handler against the loopback server: a PNG made here becomes a registered
// texture with the same pixels, asking early is refused, and a body that is no image gives none.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <zlib.h>
#include "Modules/TovanWebRequest/Tests/WebRequestSession.h"
#include "Modules/TovanWebRequestTexture/DownloadHandlerTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Testing/WebTestServer.h"

namespace
{
// Width and height differ, so swapped axes would show. At these sizes 4x reaches 252 and 8y
// reaches 248, so red alone tells the column and green the row. Blue wraps: the last pixel has 3 *
// 63 + 5 * 31 = 344, stored as 88.
const int kWidth = 64;
const int kHeight = 32;

// The test image: column x of row y, counted from the top, is (4x, 8y, 3x + 5y, 255).
ColorRGBA32 ImagePixel(int x, int y) { return ColorRGBA32(uint8_t(4 * x), uint8_t(8 * y), uint8_t(3 * x + 5 * y), 255); }

// PNG numbers have their high byte first: 64 is appended as 00 00 00 40.
void AppendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(value >> shift));
}

// Appends one PNG chunk: length, four-letter kind, data and checksum. The length counts the data
// alone, while the checksum covers kind and data, which is why those two are joined first. An
// empty chunk such as IEND has length 0 and a checksum over its four letters.
void AppendChunk(std::string& png, const char* kind, const std::string& data)
{
    AppendBigEndian(png, uint32_t(data.size()));
    const std::string body = std::string(kind, 4) + data;
    png += body;
    AppendBigEndian(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An 8-bit RGBA PNG of the test image, written with zlib.
std::string MakeTestPng()
{
    std::string rows;
    for (int y = 0; y < kHeight; ++y)
    {
        // Each PNG row starts with a filter byte; 0 means the pixels follow unfiltered. A row is
        // thus 1 + 64 * 4 = 257 bytes, and the 32 rows make 8224.
        rows.push_back('\0');
        for (int x = 0; x < kWidth; ++x)
        {
            const ColorRGBA32 c = ImagePixel(x, y);
            rows += std::string{char(c.r), char(c.g), char(c.b), char(c.a)};
        }
    }
    // compressBound gives the worst-case size to allocate. compress then overwrites packedSize
    // with the size it used, and the resize cuts off the unused tail, which would otherwise end up
    // in the IDAT chunk.
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()));
    packed.resize(packedSize);
    std::string header;
    AppendBigEndian(header, kWidth);
    AppendBigEndian(header, kHeight);
    // Bit depth 8 and colour type 6 (RGBA), then the standard compression and filter methods and
    // no interlacing. With the two sizes the header has the 13 bytes that IHDR requires.
    header += std::string{8, 6, 0, 0, 0};
    // The eight-byte PNG signature. It contains no zero byte, so building the string from a
    // literal keeps all of it.
    std::string png = "\x89PNG\r\n\x1a\n";
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", "");
    return png;
}

class TextureHandler : public texturetest::TextureDeviceTest
{
protected:
    // The folder, its two files and the server are made once for all tests here; the web request
    // system is started anew for each test.
    static void SetUpTestSuite()
    {
        s_Folder = MakeWebTestFolder();
        const std::string png = MakeTestPng();
        std::ofstream(s_Folder + "/t.png", std::ios::binary).write(png.data(), std::streamsize(png.size()));
        // The name says PNG, but the first byte is the digit 0 (0x30), neither 0x89 nor 0xFF, so
        // the handler turns the body down without opening a decoder.
        std::ofstream(s_Folder + "/garbage.png", std::ios::binary).write("0123456789", 10);
        const char* source = getenv("TOVAN_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "TOVAN_SOURCE_DIR is not set: the test server tools/webtest/server.py cannot be found";
        s_Server = new WebTestServer();
        ASSERT_TRUE(s_Server->Start(std::string(source) + "/tools/webtest/server.py", {"--files", s_Folder}));
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder it serves files from.
        delete s_Server;
        s_Server = nullptr;
        RemoveWebTestFolder(s_Folder);
    }
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        webtests::StartWebRequests();
    }
    void TearDown() override
    {
        // Requests are released while the web request system still runs. Registered textures do
        // not belong to the handlers, so they are destroyed separately below, before the base
        // class cleans up.
        for (TovanWebRequest* request : requests)
            request->Release();
        webtests::StopWebRequests();
        for (InstanceID id : made)
            if (Object* texture = FindObjectInIdMap(id))
                DestroySingleObject(texture);
        TextureDeviceTest::TearDown();
    }
    // Sends the request without waiting for it, so a test can look at the handler before
    // completion. The handler is made readable because the pixels are read back later.
    DownloadHandlerTexture* Get(const char* path)
    {
        DownloadHandlerTexture* handler = TOVAN_NEW(DownloadHandlerTexture, kMemWebRequest)(true);
        requests.push_back(webtests::SendGet(s_Server->Url(path).c_str(), handler));
        return handler;
    }

    static std::string s_Folder;
    static WebTestServer* s_Server;
    std::vector<TovanWebRequest*> requests;
    std::vector<InstanceID> made;
};
std::string TextureHandler::s_Folder;
WebTestServer* TextureHandler::s_Server = nullptr;
}

TEST_F(TextureHandler, ADownloadedPngBecomesARegisteredTextureWithItsPixels)
{
    DownloadHandlerTexture* handler = Get("/t.png");
    // Not done before the request's main-thread completion has run.
    EXPECT_FALSE(handler->IsDone());
    // Waiting also lets the main-thread completion run, which registers the texture; GetTexture
    // returns null until then.
    ASSERT_TRUE(webtests::WaitForRequest(*requests.back()));
    EXPECT_EQ(requests.back()->GetState(), kWebRequestDone);
    ASSERT_TRUE(handler->IsDone());
    Texture2D* texture = handler->GetTexture();
    ASSERT_NE(texture, nullptr);
    // Noted before the checks that follow, so TearDown destroys the texture even when one of them
    // ends the test.
    made.push_back(texture->GetInstanceID());
    EXPECT_NE(texture->GetInstanceID(), 0);
    // Finding the same object through its ID shows that it was registered and not merely decoded.
    EXPECT_EQ(DereferenceInstanceID(texture->GetInstanceID()), texture);
    ASSERT_EQ(texture->GetDataWidth(), kWidth);
    ASSERT_EQ(texture->GetDataHeight(), kHeight);
    EXPECT_FALSE(uploads.empty());
    std::vector<ColorRGBA32> pixels(kWidth * kHeight);
    ASSERT_TRUE(texture->GetPixels32(0, pixels.data(), int64_t(pixels.size())));
    // Textures keep their bottom row first.
    int differing = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
        {
            // The image formula counts rows from the top, so the row is flipped: texture row 0 is
            // compared with image row 31, and row 31 with image row 0.
            const ColorRGBA32 expected = ImagePixel(x, kHeight - 1 - row);
            const ColorRGBA32 got = pixels[row * kWidth + x];
            // Mismatches are counted so that a wrong image gives one failure with a number instead
            // of up to 2048 separate ones.
            differing += got.r != expected.r || got.g != expected.g || got.b != expected.b || got.a != expected.a ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    // The same texture on every later request for it.
    EXPECT_EQ(handler->GetTexture(), texture);
}

TEST_F(TextureHandler, ABodyThatIsNoImageGivesNoTexture)
{
    DownloadHandlerTexture* handler = Get("/garbage.png");
    ASSERT_TRUE(webtests::WaitForRequest(*requests.back()));
    // A body that cannot be decoded is not a request error: the transfer itself succeeded, and
    // only the texture is missing.
    EXPECT_EQ(requests.back()->GetState(), kWebRequestDone);
    EXPECT_TRUE(handler->IsDone());
    EXPECT_EQ(handler->GetTexture(), nullptr);
    // The ten bytes stay in the handler's buffer, so a script can still read the raw body.
    EXPECT_EQ(handler->GetDataLength(), 10u);
}
