// The asynchronous upload manager on the recording device, reading payloads from a resource file
// written by the test through the real read thread: slots, the ring, the time slice, the waits,
// the file closing rules and the refusal of payload paths outside the data folder.
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Graphics/Texture/UploadRingBuffer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"
#include <cstdio>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

using namespace texturetest;

namespace
{
// The sizes are chosen so that the slots run out before the ring does. One small payload is 64 *
// 64 * 4 = 16384 bytes, so all 40 fit in a ring of 1 MiB, while their count exceeds the 32 slots.
const int kSmallSide = 64;
const uint64_t kSmallBytes = kSmallSide * kSmallSide * 4;
const int kSmallCount = 40;
const int kLargeSide = 1024;
// Generous: every step either finishes work or waits for the read it needs.
const int kMaxSteps = 100000;

// Kept at namespace scope because the data folder getter is a plain function with no access to the
// fixture.
std::string s_DataFolder;
core::string DataFolderForTests()
{
    return core::string(s_DataFolder.c_str());
}

std::string s_ConsoleText;
// Takes only console output and returns false for it; other kinds are left alone with true. Text
// beyond 1023 characters is cut off by the buffer, which matters to tests that search for long
// paths.
bool CaptureConsole(int32_t type, const char* format, va_list args)
{
    if (type != kLogOutputConsole)
        return true;
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    s_ConsoleText += text;
    return false;
}

// Console text printed while alive.
class ConsoleText
{
public:
    // The buffer is shared and emptied here, so two of these must not be alive at once: the inner
    // one would discard what the outer one had collected.
    ConsoleText() : m_Previous(GetLogOutputHook())
    {
        s_ConsoleText.clear();
        SetLogOutputHook(&CaptureConsole);
    }
    ~ConsoleText() { SetLogOutputHook(m_Previous); }
    const std::string& Text() const { return s_ConsoleText; }

private:
    LogOutputHook m_Previous;
};

// Bytes of an RGBA32 mip chain down to 1 x 1. A side of 4 gives 64 + 16 + 4 = 84, and a side of
// 1024 gives 5592404 over 11 levels.
uint64_t FullChainBytes(int side)
{
    uint64_t bytes = 0;
    for (int s = side; s >= 1; s >>= 1)
        bytes += uint64_t(s) * uint64_t(s) * 4;
    return bytes;
}

// Fixture that builds the real path from a file on disk to the recording device: file system, read
// manager, job system and upload manager. A test fills commands through Queue, then steps the
// manager by hand, so it decides when reads are issued, waited for and uploaded. The flags
// remember which of the shared systems it created, and TearDown destroys only those.
class AsyncUploadManagerTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        if (GetFileSystem() == nullptr)
        {
            SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
            CreateFileSystem();
            ownsFileSystem = true;
        }
        s_DataFolder = folder.Path();
        SetPlayerDataFolderGetter(&DataFolderForTests);
        std::string bytes;
        // Payload i starts at i * 16384 and is filled with the byte i + 1, so one texel of an
        // upload tells which payload it came from. The large chain follows at 40 * 16384 = 655360,
        // filled with 0x77.
        for (int i = 0; i < kSmallCount; ++i)
            bytes.append(size_t(kSmallBytes), char(i + 1));
        bytes.append(size_t(FullChainBytes(kLargeSide)), char(0x77));
        folder.WriteFile("res.resS", bytes);
        resourcePath = folder.Join("res.resS");
        // Decrunch and conversion jobs run on two workers beside the read thread.
        if (!JobSystemExists())
        {
            SetMainThreadIdIfUnset();
            CreateJobSystem(2);
            ownsJobSystem = true;
        }
        // The read manager has to exist before the upload manager issues reads through it;
        // TearDown takes them down in the opposite order.
        CreateAsyncReadManager();
        manager = new AsyncUploadManager();
    }
    void TearDown() override
    {
        // The upload manager goes first, while the job system and the read thread that its work
        // depends on are still running. The file system goes after the read manager that reads
        // through it.
        delete manager;
        if (ownsJobSystem)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
        DestroyAsyncReadManager();
        SetPlayerDataFolderGetter(nullptr);
        if (ownsFileSystem)
        {
            DestroyFileSystem();
            SetLocalFileSystemFactory(nullptr);
        }
        TextureDeviceTest::TearDown();
    }

    // Fills a command for a single RGBA32 2D texture and returns the ticket that tells when it has
    // completed. The size is taken as given and not derived from side and mips, so a test can
    // queue a payload that does not match its dimensions.
    AsyncUploadTicket Queue(int id, const std::string& path, uint64_t offset, int side, int mips, uint64_t size)
    {
        AsyncTextureUploadRequest* command = manager->AcquireUploadCommand();
        command->mainTextureId = id;
        command->path = core::string(path.c_str());
        command->name = core::string(("tex" + std::to_string(id)).c_str());
        command->streamOffset = offset;
        command->dataSize = size;
        command->imageCount = 1;
        command->width = command->height = side;
        command->format = TextureFormat::RGBA32;
        command->packedMipsAndDimension = PackRequestMipsAndDimension(mips, kTexDim2D);
        command->hasMipMaps = mips > 1;
        return manager->QueueUploadCommand(command);
    }
    // The texture id is index + 1, the same number as the byte that fills the payload.
    AsyncUploadTicket QueueSmall(int index) { return Queue(index + 1, resourcePath, uint64_t(index) * kSmallBytes, kSmallSide, 1, kSmallBytes); }
    AsyncUploadTicket QueueLarge()
    {
        return Queue(1000, resourcePath, kSmallCount * kSmallBytes, kLargeSide, 11, FullChainBytes(kLargeSide));
    }

    // Steps until nothing is queued; the largest ring seen.
    uint64_t RunUntilIdle(int slice, int bufferMegabytes)
    {
        // Sampled after every step because the ring is released once the manager is idle, so
        // reading the capacity at the end would give 0.
        uint64_t largestRing = 0;
        // The step limit turns a command that never completes into a failed expectation instead of
        // an endless loop. Callers need a slice above 0, since a slice of 0 uploads nothing and
        // the queue would not drain.
        for (int step = 0; step < kMaxSteps && manager->GetQueuedCount() != 0; ++step)
        {
            manager->AsyncResourceUpload(*device, slice, bufferMegabytes, 0);
            largestRing = std::max(largestRing, manager->GetRingCapacity());
            // Waiting for the read makes progress certain: the next step finds data to upload or a
            // slot to refill, with no dependence on thread timing.
            manager->WaitForCurrentRead();
        }
        EXPECT_EQ(manager->GetQueuedCount(), 0);
        return largestRing;
    }

    TemporaryFolder folder;
    std::string resourcePath;
    AsyncUploadManager* manager = nullptr;
    bool ownsFileSystem = false;
    bool ownsJobSystem = false;
};

TEST_F(AsyncUploadManagerTest, ReadsAreBoundedBySlotsAndUploadsBySlice)
{
    std::vector<AsyncUploadTicket> tickets;
    for (int i = 0; i < kSmallCount; ++i)
        tickets.push_back(QueueSmall(i));
    tickets.push_back(QueueLarge());

    manager->AsyncResourceUpload(*device, 0, 1, 0);
    EXPECT_EQ(manager->GetIssuedCount(), AsyncUploadManager::kSlotCount) << "the 33rd command waits for a free slot";
    // The 32 issued payloads take about half of this 1 MiB ring, so the slot count is the limit
    // seen above, not the space.
    EXPECT_EQ(manager->GetRingCapacity(), 1048576u);
    manager->WaitForCurrentRead();
    manager->AsyncResourceUpload(*device, 0, 1, 0);
    EXPECT_TRUE(uploads.empty()) << "a slice of 0 uploads nothing";

    // The large payload needs 5592404 + 4 = 5592408 bytes, which rounds up to 8388608. The 1 MiB
    // ring serves the small payloads and has to be replaced by a larger one for the last command.
    const uint64_t largestRing = RunUntilIdle(1000, 1);
    // The large payload (its chain plus one pixel) needs 8 MiB; the ring grew only then.
    EXPECT_EQ(largestRing, UploadRingBuffer::RoundUpToPowerOfTwo(FullChainBytes(kLargeSide) + 4));
    EXPECT_EQ(manager->GetRingCapacity(), 0u) << "released when idle";
    ASSERT_EQ(uploads.size(), size_t(kSmallCount + 1));
    // Uploads arrive in queue order. Checking the first and the last byte shows that the whole
    // payload is in place and that no neighbour in the ring has overwritten it.
    for (int i = 0; i < kSmallCount; ++i)
    {
        EXPECT_EQ(uploads[i].id, i + 1);
        ASSERT_FALSE(uploads[i].firstLevel.empty());
        EXPECT_EQ(uploads[i].firstLevel.front(), uint8_t(i + 1));
        EXPECT_EQ(uploads[i].firstLevel.back(), uint8_t(i + 1));
    }
    EXPECT_EQ(uploads[kSmallCount].desc.mipCount, 11);
    EXPECT_EQ(uploads[kSmallCount].firstLevel.front(), 0x77);
    for (const AsyncUploadTicket& ticket : tickets)
        EXPECT_TRUE(AsyncUploadManager::IsUploadComplete(ticket.command, ticket.counter));
}

// Whatever the reason for the failure, the command must report it, upload nothing and still
// advance its counter; otherwise a caller waiting on the ticket would wait for ever.
TEST_F(AsyncUploadManagerTest, PayloadsThatCannotBeReadFailAndComplete)
{
    struct Case
    {
        const char* label;
        std::string path;
        uint64_t offset;
        uint64_t size;
    };
    // The file is about 6 MB, so an offset of 1 GiB lies well past its end. The path through "sub"
    // enters one folder and leaves two, ending above the data folder. The joined path begins with
    // the data folder's own name, so comparing the start of the string is not enough to refuse it.
    const Case cases[] = {
        {"offset past the end", resourcePath, uint64_t(1) << 30, kSmallBytes},
        {"climbs out of the data folder", "../../etc/passwd", 0, kSmallBytes},
        {"climbs out after a folder", "sub/../../res.resS", 0, kSmallBytes},
        {"absolute outside the data folder", "/etc/passwd", 0, kSmallBytes},
        {"absolute climbing out of the data folder", folder.Join("../res.resS"), 0, kSmallBytes},
        {"larger than any ring", resourcePath, 0, uint64_t(3) << 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        uploads.clear();
        // A new capture for each case empties the text, so a message from an earlier case cannot
        // satisfy the search below.
        ConsoleText console;
        const AsyncUploadTicket ticket = Queue(7, c.path, c.offset, kSmallSide, 1, c.size);
        RunUntilIdle(1000, 1);
        EXPECT_TRUE(AsyncUploadManager::IsUploadComplete(ticket.command, ticket.counter)) << "its counter still advances";
        EXPECT_NE(console.Text().find("async texture load: failed to load tex7 from " + c.path), std::string::npos)
            << console.Text();
        EXPECT_TRUE(uploads.empty());
    }
}

TEST_F(AsyncUploadManagerTest, DamagedCrunchedPayloadFailsItsDecrunchAndCompletes)
{
    LogCapture log;
    AsyncTextureUploadRequest* command = manager->AcquireUploadCommand();
    command->mainTextureId = 5;
    command->path = core::string(resourcePath.c_str());
    // The range lies inside the file, so the read itself succeeds and the failure has to come from
    // the decrunch job that runs after it.
    command->dataSize = 256;  // bytes of a plain payload, not a crunched stream
    command->imageCount = 1;
    command->width = command->height = 64;
    command->format = TextureFormat::DXT5Crunched;
    command->packedMipsAndDimension = PackRequestMipsAndDimension(1, kTexDim2D);
    const AsyncUploadTicket ticket = manager->QueueUploadCommand(command);
    RunUntilIdle(1000, 1);
    EXPECT_TRUE(AsyncUploadManager::IsUploadComplete(ticket.command, ticket.counter));
    EXPECT_EQ(log.Count("DoDeCruncherJob failed."), 1u) << log.All();
    EXPECT_TRUE(uploads.empty());
}

// A 12 x 12 DXT5 payload on a device that takes only powers of two: A (16 x 16 RGBA32, the main
// texture) is the software decode scaled bilinearly, B (16 x 16 DXT5, the unscaled texture) holds
// the payload's blocks at the origin. A damaged crunched payload with conversion fails its upload.
TEST_F(AsyncUploadManagerTest, ConversionBeforeUploadFillsTheScaledAndThePaddedImage)
{
    const int side = 12, gpuSide = 16;
    std::string blocks;
    // Nine blocks of 16 bytes make 144 bytes. The multiplier is odd, so no two of them are equal,
    // and a block copied to the wrong place is noticed.
    for (int i = 0; i < (side / 4) * (side / 4) * 16; ++i)
        blocks.push_back(char((i * 37 + 11) & 0xFF));
    folder.WriteFile("dxt.resS", blocks);
    // Queues the same file under the given format, so one helper serves both the valid payload and
    // the damaged crunched one.
    const auto queueConverted = [&](TextureFormat format, uint64_t size) {
        AsyncTextureUploadRequest* command = manager->AcquireUploadCommand();
        command->mainTextureId = 21;
        command->unscaledTextureId = 22;
        command->hasUnscaledTexture = true;
        command->path = core::string(folder.Join("dxt.resS").c_str());
        command->name = core::string("converted");
        command->dataSize = size;
        command->imageCount = 1;
        command->width = command->height = side;
        command->format = format;
        command->packedMipsAndDimension = PackRequestMipsAndDimension(1, kTexDim2D) | PackRequestSampling(0, 0, 1, 0, 0, 0);
        command->needsConversion = true;
        command->convertedFormat = TextureFormat::RGBA32;
        command->gpuWidth = command->gpuHeight = gpuSide;
        // The padded image receives decrunched blocks, so a crunched source needs the plain DXT5
        // format here.
        const TextureFormat padded = format == TextureFormat::DXT5Crunched ? TextureFormat::DXT5 : format;
        // Both images start without memory, but their sizes must be exact: A is 16 * 16 * 4 = 1024
        // bytes and B is 4 * 4 blocks of 16 bytes, 256 in all.
        command->derivedA = DerivedUploadImage{nullptr, uint64_t(gpuSide) * gpuSide * 4, gpuSide, gpuSide, 1, TextureFormat::RGBA32, 1};
        command->derivedB = DerivedUploadImage{nullptr, uint64_t(gpuSide / 4) * (gpuSide / 4) * 16, gpuSide, gpuSide, 1, padded, 1};
        return manager->QueueUploadCommand(command);
    };
    const AsyncUploadTicket ticket = queueConverted(TextureFormat::DXT5, blocks.size());
    RunUntilIdle(1000, 1);
    EXPECT_TRUE(AsyncUploadManager::IsUploadComplete(ticket.command, ticket.counter));
    ASSERT_EQ(uploads.size(), 2u);

    // The expected image is made by running the same blocks through the synchronous extraction, so
    // the test demands that the asynchronous route gives identical bytes and does not hard-code
    // texel values.
    SharedTextureData* payload = CreateSharedTextureDataExternal(kMemTempAlloc, side, side, TextureFormat::DXT5, int64_t(blocks.size()), 1, 1,
                                                                 reinterpret_cast<uint8_t*>(blocks.data()));
    std::vector<uint8_t> expected(size_t(gpuSide) * gpuSide * 4);
    ImageReference view(gpuSide, gpuSide, gpuSide * 4, TextureFormat::RGBA32, expected.data());
    ASSERT_TRUE(ExtractImageFromTextureData(*payload, view, kImageBlitBilinear, true, 0));
    ReleaseSharedTextureData(payload);
    EXPECT_EQ(uploads[0].id, 21);
    EXPECT_EQ(uploads[0].desc.width, gpuSide);
    EXPECT_EQ(uploads[0].firstLevel, expected) << "the scaled image is the software decode, blitted bilinearly";

    EXPECT_EQ(uploads[1].id, 22);
    ASSERT_EQ(uploads[1].firstLevel.size(), size_t(16 * 16));
    // The row pitches differ: B has 4 blocks per row, 64 bytes, and the payload has 3, 48 bytes.
    // Block row 1 therefore starts at 64 in B and at 48 in the payload. The fourth column and row
    // of B are padding and are not compared.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(std::memcmp(uploads[1].firstLevel.data() + row * 4 * 16, blocks.data() + row * 3 * 16, 3 * 16), 0) << "block row " << row;

    // The valid uploads are removed first, so the final check that nothing was uploaded speaks
    // only of the damaged payload.
    uploads.clear();
    LogCapture log;
    ConsoleText console;
    const AsyncUploadTicket crunched = queueConverted(TextureFormat::DXT5Crunched, blocks.size());
    RunUntilIdle(1000, 1);
    EXPECT_TRUE(AsyncUploadManager::IsUploadComplete(crunched.command, crunched.counter));
    EXPECT_EQ(log.Count("Decrunching failed."), 1u) << log.All();
    EXPECT_NE(console.Text().find("async texture load: failed to load converted from"), std::string::npos);
    EXPECT_TRUE(uploads.empty()) << "unfilled images are not uploaded";
}

TEST_F(AsyncUploadManagerTest, FailedReadBehindWaitingUploadsKeepsTheirBytes)
{
    // Slice 0 leaves the first read waiting for its upload while the second fails: the failure
    // must not give back ring bytes the waiting upload still uses.
    QueueSmall(0);
    Queue(9, resourcePath, uint64_t(1) << 30, kSmallSide, 1, kSmallBytes);
    QueueSmall(2);
    // Enough steps for all three reads to finish or fail while a slice of 0 holds back every
    // upload, which is the state in which a wrong release of ring bytes would do damage.
    for (int step = 0; step < 20; ++step)
    {
        manager->AsyncResourceUpload(*device, 0, 1, 0);
        manager->WaitForCurrentRead();
    }
    RunUntilIdle(1000, 1);
    // The failed command uploads nothing. The last bytes 1 and 3 are the fill values of payloads 0
    // and 2, so a payload overwritten in the ring would show another value.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].firstLevel.back(), 1);
    EXPECT_EQ(uploads[1].firstLevel.back(), 3);
}

TEST_F(AsyncUploadManagerTest, SynchronousWaitStopsRightAfterItsTexture)
{
    std::vector<AsyncUploadTicket> tickets;
    for (int i = 0; i < 20; ++i)
        tickets.push_back(QueueSmall(i));
    // Issues the reads but uploads nothing, so every upload counted below is made by the
    // synchronous wait.
    manager->AsyncResourceUpload(*device, 0, 1, 0);
    // Ticket 9 belongs to texture id 10. Uploads keep queue order, so the nine textures before it
    // have to go first, and the wait ends with exactly ten.
    manager->SyncAsyncResourceUpload(*device, 10, tickets[9], 1);
    EXPECT_TRUE(AsyncUploadManager::IsUploadComplete(tickets[9].command, tickets[9].counter));
    ASSERT_EQ(uploads.size(), 10u);
    EXPECT_EQ(uploads.back().id, 10);
    RunUntilIdle(1000, 1);
    EXPECT_EQ(uploads.size(), 20u);
}

TEST_F(AsyncUploadManagerTest, FilesCloseOnlyWhenNoReadUsesThem)
{
    LogCapture log;
    QueueSmall(0);
    // The command is queued but its read has not been issued yet. That alone must be enough to
    // refuse the closing.
    manager->CloseAllUploadFiles();
    EXPECT_EQ(log.Count("AsyncUploadManager: Cannot close all files. Ensure all async operations are complete before unloading bundles."), 1u);

    manager->AsyncResourceUpload(*device, 0, 1, 0);
    manager->WaitForCurrentRead();
    // The read has finished, but with a slice of 0 its upload is still waiting. The file counts as
    // in use until the command completes.
    manager->CloseUploadFile(core::string(resourcePath.c_str()));
    EXPECT_TRUE(log.Contains(("AsyncUploadManager: Failed to close file " + resourcePath +
                              ". Ensure all async operations are complete before unloading bundles.").c_str()))
        << log.All();
    EXPECT_EQ(GetAsyncReadManager()->CachedFileCount(), 1) << "left open";

    RunUntilIdle(1000, 1);
    // The refusals above have been checked, so the log is emptied and the error count at the end
    // covers only the closings that should succeed.
    log.Clear();
    manager->CloseUploadFile(core::string(resourcePath.c_str()));
    EXPECT_EQ(GetAsyncReadManager()->CachedFileCount(), 0);
    QueueSmall(1);
    RunUntilIdle(1000, 1);
    manager->CloseAllUploadFiles();
    EXPECT_EQ(GetAsyncReadManager()->CachedFileCount(), 0);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
}

TEST_F(AsyncUploadManagerTest, TheDeviceOperationsReachTheOneManager)
{
    // The global manager and the hooks may already be there, so only what this test adds is
    // removed again at the end.
    const bool createManager = GetAsyncUploadManager() == nullptr;
    const bool installHooks = GetGfxDeviceHooks().asyncResourceUpload == nullptr;
    if (createManager)
        CreateAsyncUploadManager();
    if (installHooks)
        InstallAsyncUploadDeviceHooks();
    // The queue helpers go through the manager member, so the global one takes its place for a
    // while. The fixture's own manager is put back afterwards because TearDown deletes whatever
    // the member holds.
    AsyncUploadManager* own = manager;
    manager = GetAsyncUploadManager();
    ASSERT_NE(manager, nullptr);

    for (int i = 0; i < 3; ++i)
        QueueSmall(i);
    // Waits by texture id, without a ticket. Id 2 is the second small payload, so the first two
    // upload and the third stays queued.
    device->SyncAsyncResourceUpload(2);
    EXPECT_EQ(uploads.size(), 2u) << "the wait by texture id stops after that texture";
    for (int step = 0; step < kMaxSteps && manager->GetQueuedCount() != 0; ++step)
    {
        device->AsyncResourceUpload(1000, 1, false);
        manager->WaitForCurrentRead();
    }
    EXPECT_EQ(uploads.size(), 3u);

    manager = own;
    // The hooks go before the manager, so the device has no route left to a destroyed one.
    if (installHooks)
        RemoveAsyncUploadDeviceHooks();
    if (createManager)
        DestroyAsyncUploadManager();
}

// A volume whose texels stay in the resource file: loading queues its upload, and the manager
// uploads the bytes at its stream offset as one 3D texture of its size.
TEST_F(AsyncUploadManagerTest, AStreamedVolumeUploadsAsOne3DTexture)
{
    const bool createManager = GetAsyncUploadManager() == nullptr;
    if (createManager)
        CreateAsyncUploadManager();
    AsyncUploadManager* global = GetAsyncUploadManager();
    ASSERT_NE(global, nullptr);
    GetGraphicsCaps().has3DTextures = true;
    std::vector<TextureUploadDesc> volumes;
    std::vector<uint8_t> volumeBytes;
    // The texels are copied inside the callback because the pointer leads into memory the manager
    // reuses. The stored description is later used only for its dimensions.
    device->answers.UploadTexture3D = [&](TextureID, const TextureUploadDesc& desc) {
        volumes.push_back(desc);
        volumeBytes.assign(static_cast<const uint8_t*>(desc.data), static_cast<const uint8_t*>(desc.data) + desc.dataSize);
    };

    // 16 x 16 x 16 RGBA32 is one small payload; the third holds the byte 3.
    Texture3D* source = NewObject<Texture3D>();
    ASSERT_TRUE(source->InitTexture(16, 16, 16, TextureFormat::RGBA32, false));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    // The serialized volume is cut at this byte and a new tail is written, which turns an object
    // with embedded texels into one that refers to the resource file.
    const size_t kImageDataCountAt = 56;
    bytes.resize_uninitialized(kImageDataCountAt);
    // An embedded byte count of 0 is followed by the stream offset 2 * 16384 = 32768, the size
    // 16384 and the path length. The path characters come next. The offset selects the third
    // payload.
    const uint32_t fields[4] = {0, uint32_t(2 * kSmallBytes), uint32_t(kSmallBytes), uint32_t(resourcePath.size())};
    for (size_t i = 0; i < sizeof(fields); ++i)
        bytes.push_back(reinterpret_cast<const uint8_t*>(fields)[i]);
    for (char c : resourcePath)
        bytes.push_back(uint8_t(c));
    // Pads the path to a multiple of 4 bytes, the alignment the serialized form uses after a
    // string.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    Texture3D* volume = NewObject<Texture3D>();
    ASSERT_TRUE(ReadObjectFromByteArray(*volume, bytes));
    // No texels in memory after reading shows that the object took the streamed form, so the
    // upload below can only get its bytes from the file.
    ASSERT_EQ(volume->GetPixelData(), nullptr);
    volume->AwakeFromLoadThreaded();
    EXPECT_EQ(global->GetQueuedCount(), 1);
    // RunUntilIdle steps the fixture's own manager, so the global one, which received this upload,
    // needs its own loop.
    for (int step = 0; step < kMaxSteps && global->GetQueuedCount() != 0; ++step)
    {
        global->AsyncResourceUpload(*device, 1000, 1, 0);
        global->WaitForCurrentRead();
    }
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].dimension, kTexDim3D);
    EXPECT_EQ(volumes[0].width, 16);
    EXPECT_EQ(volumes[0].depth, 16);
    EXPECT_EQ(volumes[0].mipCount, 1);
    ASSERT_EQ(volumeBytes.size(), size_t(kSmallBytes));
    EXPECT_EQ(volumeBytes.front(), 3);
    EXPECT_EQ(volumeBytes.back(), 3);
    EXPECT_TRUE(volume->IsUploaded());

    DestroySingleObject(volume);
    DestroySingleObject(source);
    GetGraphicsCaps().has3DTextures = false;
    if (createManager)
        DestroyAsyncUploadManager();
}

TEST(UploadRingBufferTest, AllocationsWrapToTheFrontOnlyWhenTheReaderHasLeftIt)
{
    // 100 rounds up to 128. Allocating 64 and 48 leaves 16 bytes at the end, too few for 32. After
    // the first 64 are released the next 32 go to the front and the 16 at the end are skipped.
    // That leaves 32 bytes before the reader at 64, so a request for 48 is refused.
    UploadRingBuffer ring(100);
    ASSERT_EQ(ring.GetCapacity(), 128u);
    uint8_t* first = ring.Allocate(64);
    uint8_t* second = ring.Allocate(48);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ring.Allocate(32), nullptr) << "16 bytes at the end, the front still in use";
    ring.Release(64);
    uint8_t* wrapped = ring.Allocate(32);
    EXPECT_EQ(wrapped, first) << "wrapped to the front";
    EXPECT_EQ(ring.Allocate(48), nullptr) << "would run into the reader";
    // Releases name the payload sizes in allocation order, without the 16 skipped bytes; the ring
    // has to account for those itself, or the full 128 would not be available again.
    ring.Release(48);
    ring.Release(32);
    EXPECT_NE(ring.Allocate(128), nullptr) << "empty again: the whole ring";
    // Rounding stops at the largest capacity, so an oversized request gives a value smaller than
    // what was asked for and callers have to compare the two.
    EXPECT_EQ(UploadRingBuffer::RoundUpToPowerOfTwo(uint64_t(5) << 30), UploadRingBuffer::kMaxCapacity);
}
}
