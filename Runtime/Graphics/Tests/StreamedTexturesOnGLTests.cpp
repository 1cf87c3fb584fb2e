// Streamed textures end to end on the OpenGL device over Mesa's software renderer: two textures
// written by the engine's writer with their pixels named in one resource file (a 256 x 256 RGBA32
// checker and a 64 x 64 DXT5 texture crunched by tools/crunchpack) load, queue their uploads,
// and after the per-frame upload steps the GL textures hold the checker exactly and the software
// decode of the DXT5 blocks within 2 per channel, directly and through the threaded device
// client. Each run is a child (the device, the capabilities and the context module are
// process-wide); the fixture files are written by the parent.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace streamedgl
{
const int kCheckerSide = 256;
const int kCrunchedSide = 64;
const uint32_t kCheckerBytes = kCheckerSide * kCheckerSide * 4;
using GetTexImageProc = void (*)(GLenum, GLint, GLenum, GLenum, void*);

struct Fixture
{
    std::string folder;
    std::string resourcePath;
    std::vector<uint8_t> checker;
    std::vector<uint8_t> dxtBlocks;
    uint32_t crunchedBytes = 0;
};

std::string s_Folder;
core::string DataFolder() { return core::string(s_Folder.c_str()); }

void Put32(dynamic_array<uint8_t>& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
void Append32(dynamic_array<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// The texture's stored form with its inline pixels replaced by a reference to `size` bytes at
// `offset` of the resource file; with a format given, that format and size are stored instead.
// The texture has an empty name, so its fields lie at fixed offsets.
dynamic_array<uint8_t> StreamedForm(Texture2D& texture, uint32_t inlineBytes, uint32_t offset, uint32_t size, const std::string& path,
                                    int32_t format = -1)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(texture, bytes);
    // The end: the inline byte count, the bytes, then an empty stream reference (offset, size and
    // an empty path: 12 bytes).
    const size_t countOffset = bytes.size() - 12 - inlineBytes - 4;
    bytes.resize_uninitialized(countOffset);
    Append32(bytes, 0);
    Append32(bytes, offset);
    Append32(bytes, size);
    Append32(bytes, uint32_t(path.size()));
    for (char c : path)
        bytes.push_back(uint8_t(c));
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    if (format >= 0)
    {
        Put32(bytes, 12, size);               // "m_CompleteImageSize"
        Put32(bytes, 16, uint32_t(format));   // "m_TextureFormat"
    }
    return bytes;
}

Texture2D* LoadStreamed(const dynamic_array<uint8_t>& bytes)
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!ReadObjectFromByteArray(*texture, bytes))
        return nullptr;
    texture->AwakeFromLoadThreaded();
    texture->AwakeFromLoad(kDidLoadFromDisk);
    return texture;
}

bool ReadBack(GfxDeviceGLES& gl, GetTexImageProc getTexImage, TextureID id, int side, std::vector<uint8_t>& out)
{
    const GLTextureRecord* record = FindGLTextureRecord(id);
    if (record == nullptr || record->name == 0)
        return false;
    gl.GetApi().gl.glBindTexture(GL_TEXTURE_2D, record->name);
    out.assign(size_t(side) * side * 4, 0);
    getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return true;
}

// Exit codes: 0 passed (or no context to draw with), 11 Init failed, 12 the client could not be
// made, 20 and up the checks below.
int UploadAndReadBack(const Fixture& fixture, bool threaded)
{
    if (kUnderThreadSanitizer)
        return 0;
    texturetest::EnsureTextureEnvironment();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    s_Folder = fixture.folder;
    SetPlayerDataFolderGetter(&DataFolder);
    CreateJobSystem(2);
    CreateAsyncReadManager();
    if (GetAsyncUploadManager() == nullptr)
        CreateAsyncUploadManager();
    InstallAsyncUploadDeviceHooks();
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);  // left to the child's exit
    if (!run->Ready())
        return 0;
    ConsoleCapture quiet;
    if (!run->device->Init(12))
        return 11;
    GetTexImageProc getTexImage = run->egl.Proc<GetTexImageProc>("glGetTexImage");
    GLES_CHILD_CHECK(getTexImage != nullptr, 20);
    GfxDeviceGLES& gl = *run->device;
    GfxDevice* device = run->device;
    if (threaded)
    {
        device = CreateThreadedClientOnEgl(*run);
        GLES_CHILD_CHECK(device != nullptr, 12);
    }
    else
        SetRealGfxDevice(device);
    SetGfxDevice(device);
    Texture::SetMasterTextureLimit(0, false);

    Texture2D* checkerSource = NewObject<Texture2D>();
    GLES_CHILD_CHECK(checkerSource->InitTexture(kCheckerSide, kCheckerSide, TextureFormat::RGBA32, 0, 1, -1), 21);
    checkerSource->SetIsReadable(false);
    Texture2D* crunchedSource = NewObject<Texture2D>();
    GLES_CHILD_CHECK(crunchedSource->InitTexture(kCrunchedSide, kCrunchedSide, TextureFormat::DXT5, 0, 1, -1), 22);
    crunchedSource->SetIsReadable(false);
    const uint32_t dxtBytes = uint32_t(fixture.dxtBlocks.size());
    Texture2D* checker = LoadStreamed(StreamedForm(*checkerSource, kCheckerBytes, 0, kCheckerBytes, fixture.resourcePath));
    Texture2D* crunched = LoadStreamed(StreamedForm(*crunchedSource, dxtBytes, kCheckerBytes, fixture.crunchedBytes, fixture.resourcePath,
                                                    int32_t(TextureFormat::DXT5Crunched)));
    GLES_CHILD_CHECK(checker != nullptr && crunched != nullptr, 23);
    GLES_CHILD_CHECK(GetAsyncUploadManager()->GetQueuedCount() == 2, 24);
    // What a scene load waits on before the texture joins the scene: its upload in flight.
    void* command = nullptr;
    const uint32_t counter = checker->GetUploadInFlight(&command);
    GLES_CHILD_CHECK(counter != 0 && command != nullptr, 31);
    GLES_CHILD_CHECK(!AsyncUploadManager::IsUploadComplete(static_cast<const AsyncTextureUploadRequest*>(command), int32_t(counter)), 32);

    // The per-frame steps, each with a 2 ms slice, until both uploads are done.
    for (int frame = 0; frame < 100000 && GetAsyncUploadManager()->GetQueuedCount() != 0; ++frame)
    {
        device->AsyncResourceUpload(2, 16, false);
        // A frame's end: the worker has run the step once this thread holds the device, which
        // then waits for the read the next step looks at, as the device thread does.
        device->AcquireThreadOwnership();
        GetAsyncUploadManager()->WaitForCurrentRead();
        device->ReleaseThreadOwnership();
    }
    GLES_CHILD_CHECK(GetAsyncUploadManager()->GetQueuedCount() == 0, 25);
    GLES_CHILD_CHECK(AsyncUploadManager::IsUploadComplete(static_cast<const AsyncTextureUploadRequest*>(command), int32_t(counter)), 33);
    GLES_CHILD_CHECK(checker->GetUploadInFlight(&command) == 0, 34);
    // The worker has run every command once this thread holds the device again.
    device->AcquireThreadOwnership();
    std::vector<uint8_t> pixels;
    GLES_CHILD_CHECK(ReadBack(gl, getTexImage, checker->GetTextureID(), kCheckerSide, pixels), 26);
    GLES_CHILD_CHECK(pixels == fixture.checker, 27);

    SharedTextureData* blocks = CreateSharedTextureDataExternal(kMemTempAlloc, kCrunchedSide, kCrunchedSide, TextureFormat::DXT5, int64_t(dxtBytes), 1, 1,
                                                                const_cast<uint8_t*>(fixture.dxtBlocks.data()));
    std::vector<uint8_t> decoded(size_t(kCrunchedSide) * kCrunchedSide * 4);
    ImageReference view(kCrunchedSide, kCrunchedSide, kCrunchedSide * 4, TextureFormat::RGBA32, decoded.data());
    GLES_CHILD_CHECK(ExtractImageFromTextureData(*blocks, view, kImageBlitCopy, false, 0), 28);
    ReleaseSharedTextureData(blocks);
    GLES_CHILD_CHECK(ReadBack(gl, getTexImage, crunched->GetTextureID(), kCrunchedSide, pixels), 29);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(pixels[i]) - int(decoded[i])));
    if (worst > 2)
        fprintf(stderr, "crunched texture differs from the software decode by up to %d\n", worst);
    GLES_CHILD_CHECK(worst <= 2, 30);
    device->ReleaseThreadOwnership();
    // The child's exit ends the worker; the device goes with the process.
    return 0;
}

// The resource file: the checker, then the crunched container of the DXT5 blocks.
bool WriteFixture(TemporaryFolder& folder, Fixture& fixture)
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    if (root == nullptr)
        return false;
    fixture.checker.resize(kCheckerBytes);
    for (int y = 0; y < kCheckerSide; ++y)
        for (int x = 0; x < kCheckerSide; ++x)
        {
            const bool light = ((x / 16) + (y / 16)) % 2 == 0;
            uint8_t* texel = fixture.checker.data() + (size_t(y) * kCheckerSide + x) * 4;
            texel[0] = light ? 230 : 20;
            texel[1] = uint8_t(x);
            texel[2] = uint8_t(y);
            texel[3] = 255;
        }
    fixture.dxtBlocks.resize(size_t(kCrunchedSide / 4) * (kCrunchedSide / 4) * 16);
    uint32_t state = 99;
    for (uint8_t& byte : fixture.dxtBlocks)
    {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    folder.WriteFile("blocks.bin", std::string(fixture.dxtBlocks.begin(), fixture.dxtBlocks.end()));
    ChildResult packed = RunProgram("/usr/bin/python3", {std::string(root) + "/tools/crunchpack/crunchpack.py", "--width", std::to_string(kCrunchedSide),
                                                         "--height", std::to_string(kCrunchedSide), "--format", "dxt5", "--levels", "1",
                                                         folder.Join("blocks.bin"), folder.Join("crunched.tcrn")});
    EXPECT_EQ(packed.exitCode, 0) << packed.output;
    const std::string container = folder.ReadFile("crunched.tcrn");
    if (packed.exitCode != 0 || container.empty())
        return false;
    fixture.crunchedBytes = uint32_t(container.size());
    folder.WriteFile("textures.resS", std::string(fixture.checker.begin(), fixture.checker.end()) + container);
    fixture.folder = folder.Path();
    fixture.resourcePath = folder.Join("textures.resS");
    return true;
}
}

TEST(StreamedTexturesOnGL, CheckerAndCrunchedTextureUploadDirectlyAndThroughTheThreadedClient)
{
    TemporaryFolder folder;
    streamedgl::Fixture fixture;
    ASSERT_TRUE(streamedgl::WriteFixture(folder, fixture));
    for (const bool threaded : {false, true})
    {
        ChildResult result = RunInChild([&]() { return streamedgl::UploadAndReadBack(fixture, threaded); });
        EXPECT_EQ(result.exitCode, 0) << (threaded ? "threaded: " : "direct: ") << result.output;
    }
}
