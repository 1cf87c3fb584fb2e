// libFuzzer target: the streamed texture upload of a resource file's bytes. A texture's stored
// form names its stream data (file, offset, size) and its layout (format, size, mips, dimension,
// slices), all outside input, and the upload reads that range through the asynchronous reads, may
// decrunch it, and hands it to the device. The input is eight bytes of layout (format, width,
// height, mips, dimension, slices, offset, size) and the resource file. Whatever the bytes, the
// upload finishes (done or failed), every byte the device is handed lies inside what was read, and
// nothing is left queued.
#include <algorithm>
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

using fuzzsupport::FuzzInput;

namespace
{
const char* const kStreamName = "texture.resS";

struct UploadPlace
{
    core::string folder;
    core::string path;
    RecordingGfxDevice* device = nullptr;
    AsyncUploadManager* manager = nullptr;
    uint64_t touched = 0;
};

UploadPlace* s_Place = nullptr;

core::string UploadDataFolder()
{
    return s_Place->folder;
}

// What a driver does with an upload: it reads every byte it was handed.
void ReadAll(const TextureUploadDesc& upload)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(upload.data);
    uint64_t sum = 0;
    for (uint64_t i = 0; bytes != nullptr && i < upload.dataSize; ++i)
        sum += bytes[i];
    s_Place->touched += sum;
}

UploadPlace& Place()
{
    if (s_Place == nullptr)
    {
        s_Place = new UploadPlace();
        rendertest::EnsureRendererEnvironment();
        CreateGraphicsCapsInstance();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxTextureSize = 16384;
        caps.npotSupport = 2;
        caps.has3DTextures = true;
        caps.hasArrayTextures = true;
        caps.maxTextureArraySlices = 2048;
        std::fill(std::begin(caps.textureFormatSupport), std::end(caps.textureFormatSupport), true);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        s_Place->folder = core::string(fuzzsupport::MakeRunFolder("streamed-texture-fuzz").c_str());
        s_Place->path = JoinPath(s_Place->folder, core::string(kStreamName));
        SetPlayerDataFolderGetter(&UploadDataFolder);
        s_Place->device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        s_Place->device->answers.UploadTexture2D = [](TextureID, const TextureUploadDesc& upload) { ReadAll(upload); };
        s_Place->device->answers.UploadTextureCube = [](TextureID, const TextureUploadDesc& upload) { ReadAll(upload); };
        s_Place->device->answers.UploadTexture3D = [](TextureID, const TextureUploadDesc& upload) { ReadAll(upload); };
        s_Place->device->answers.UploadTexture2DArray = [](TextureID, const TextureUploadDesc& upload) { ReadAll(upload); };
        SetGfxDevice(s_Place->device);
        SetRealGfxDevice(s_Place->device);
        // Decrunching runs on a worker beside the read thread, as in the player.
        SetMainThreadIdIfUnset();
        CreateJobSystem(1);
        CreateAsyncReadManager();
        s_Place->manager = new AsyncUploadManager();
    }
    return *s_Place;
}

const TextureFormat kFormats[] = {TextureFormat::RGBA32, TextureFormat::RGB24, TextureFormat::Alpha8, TextureFormat::RGBAHalf,
    TextureFormat::DXT1, TextureFormat::DXT5, TextureFormat::BC7, TextureFormat::ETC2_RGBA8, TextureFormat::DXT1Crunched,
    TextureFormat::DXT5Crunched};
const int kDimensions[] = {kTexDim2D, kTexDimCUBE, kTexDim3D, kTexDim2DArray};

std::string Seed(uint8_t format, uint8_t side, uint8_t mips, uint8_t dimension, uint8_t slices, size_t bytes)
{
    // The size field 0xFFFF: the rest of the file after the offset.
    std::string seed = {char(format), char(side), char(side), char(mips), char(dimension), char(slices), char(0), char(0xFF), char(0xFF)};
    for (size_t i = 0; i < bytes; ++i)
        seed += char(i * 13 + 1);
    return seed;
}

void WriteSeeds(const char* folder)
{
    fuzzsupport::WriteSeed(folder, "rgba32-2d", Seed(0, 8, 1, 0, 1, 8 * 8 * 4));
    fuzzsupport::WriteSeed(folder, "rgba32-2d-mips", Seed(0, 8, 4, 0, 1, (64 + 16 + 4 + 1) * 4));
    fuzzsupport::WriteSeed(folder, "dxt1-cube", Seed(4, 4, 1, 1, 6, 6 * 8));
    fuzzsupport::WriteSeed(folder, "alpha8-3d", Seed(2, 4, 1, 2, 2, 4 * 4 * 2));
    fuzzsupport::WriteSeed(folder, "rgb24-array", Seed(1, 4, 1, 3, 3, 4 * 4 * 3 * 3));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UploadPlace& place = Place();
    FuzzInput input(data, size);
    const TextureFormat format = kFormats[input.Byte() % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int32_t width = 1 + input.Byte() % 64, height = 1 + input.Byte() % 64;
    const int32_t mips = 1 + input.Byte() % 8;
    const int dimension = kDimensions[input.Byte() % 4];
    const int32_t slices = 1 + input.Byte() % 6;
    const uint32_t offset = input.Byte();
    const uint32_t sizeField = uint32_t(input.Byte()) << 8 | input.Byte();
    const std::string stream = input.Rest();
    FUZZ_CHECK(WriteBytesToFile(stream.data(), stream.size(), place.path));
    const uint64_t dataSize = sizeField == 0xFFFF ? (stream.size() > offset ? stream.size() - offset : 0) : sizeField;

    // The fields a texture class fills when it queues (Texture::ScheduleAsyncUpload and the
    // classes' FillAsyncUploadRequest), from the stored values above.
    AsyncTextureUploadRequest* command = place.manager->AcquireUploadCommand();
    command->mainTextureId = place.device->CreateTextureID();
    command->name = core::string("fuzzed");
    command->path = place.path;
    command->streamOffset = offset;
    command->format = format;
    command->width = width;
    command->height = height;
    command->hasMipMaps = mips > 1;
    command->packedMipsAndDimension = PackRequestMipsAndDimension(mips, dimension);
    command->imageCount = 1;
    command->needsConversion = false;
    command->hasUnscaledTexture = false;
    command->decompressedPixels = nullptr;
    command->derivedA = DerivedUploadImage();
    command->derivedB = DerivedUploadImage();
    command->faceSize = 0;
    command->depth = dimension == kTexDim3D || dimension == kTexDim2DArray ? slices : 0;
    command->imageCount = dimension == kTexDim2DArray ? slices : 1;
    command->imageSize = dimension == kTexDimCUBE ? dataSize / 6 : (dimension == kTexDim2DArray ? dataSize / uint64_t(slices) : dataSize);
    command->dataSize = dataSize;
    command->arrayDataSize = int64_t(dataSize);
    const TextureID id = command->mainTextureId;
    const AsyncUploadTicket ticket = place.manager->QueueUploadCommand(command);
    place.manager->SyncUploadsThroughTexture(*place.device, id);
    FUZZ_CHECK(AsyncUploadManager::IsUploadComplete(ticket.command, ticket.counter));
    // The finished command leaves the queue in the step after; every step either finishes work or
    // waits for the read it needs, so a few steps drain it.
    for (int step = 0; step < 1000 && place.manager->GetQueuedCount() != 0; ++step)
    {
        place.manager->AsyncResourceUpload(*place.device, 1000, 16, 0);
        place.manager->WaitForCurrentRead();
    }
    FUZZ_CHECK(place.manager->GetQueuedCount() == 0);
    place.device->DeleteTexture(id);
    place.manager->CloseAllUploadFiles();
    return 0;
}
