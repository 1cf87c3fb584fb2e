/*
 * Drives the kit through its C interface, from package files to computed pixels. The fixture
 * pushes packages into a linker handle, links selected outputs into a blob, makes an engine handle
 * from that blob, pushes inputs by name and reads back the images. Callbacks record what the kit
 * does in process-wide statics, which the tests then compare with expected values. The fixture's
 * teardown also checks that allocations and frees balance, so a test has to free each image it
 * takes.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Modules/Substance/Kit/SubstanceKit.h"

namespace
{
int s_Allocations = 0;
int s_Frees = 0;
bool s_RefuseAllocations = false;

// A refused request returns before the counter moves, so simulated memory failures do not upset
// the balance checked in TearDown.
void* CountingMalloc(size_t bytes, size_t alignment)
{
    if (s_RefuseAllocations)
        return nullptr;
    ++s_Allocations;
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment 16
    // become 112.
    return aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

// Tests call this directly on image buffers, which belong to the caller; that way those blocks
// count towards the balance as well.
void CountingFree(void* block)
{
    ++s_Frees;
    free(block);
}

struct Completed
{
    SubstanceKitHandle* handle;
    uint32_t index;
};
// Filled in the order the engine finishes outputs. Callbacks run on the calling thread inside the
// kit call, so these statics need no lock.
std::vector<Completed> s_Completed;
void OnCompleted(SubstanceKitHandle* handle, uint32_t index, void*) { s_Completed.push_back({handle, index}); }

int s_Raises = 0;
void OnRaise(SubstanceKitHandle* handle, void*)
{
    ++s_Raises;
    // The memory limit is the 64-bit value at byte 72 of the resource record; zero means no limit.
    // Setting it from inside the callback lets the computation that asked for memory carry on.
    uint8_t resources[112] = {};
    const uint64_t noLimit = 0;
    memcpy(resources + 72, &noLimit, 8);
    substanceKitHandleSwitchHardware(handle, 0, resources, nullptr, 0);
}

// The image input's record, pushed once; the callback sees what the engine asks for.
uint8_t s_InputPixel[4] = {0, 255, 0, 255};
// A 1x1 opaque green RGBA image with one mip level. It is static because the engine keeps the
// pushed pointer and reads the record during the computation.
SubstanceKitTextureInput s_InputRecord{s_InputPixel, 1, 1, 0, 0, 1, 0, 1, 1, {0, 1}};
std::vector<SubstanceKitTextureInput> s_Requests;
void OnInputImage(SubstanceKitHandle*, void*, uint32_t, const SubstanceKitTextureInput* request) { s_Requests.push_back(*request); }

struct Rename
{
    uint32_t isInput, oldUid, newUid;
    bool operator==(const Rename& other) const { return isInput == other.isInput && oldUid == other.oldUid && newUid == other.newUid; }
};
std::vector<Rename> s_Renames;
void OnCollision(SubstanceKitLinkerContext*, uint32_t isInput, uint32_t oldUid, uint32_t newUid) { s_Renames.push_back({isInput, oldUid, newUid}); }

// A file that cannot be opened yields an empty vector, which Push reports by name.
std::vector<uint8_t> ReadPackage(const char* name)
{
    std::string path = SUBSTANCE_TEST_PACKAGES;
    path += '/';
    path += name;
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class SubstanceKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The statics outlive each fixture, so they are reset here. s_Requests is not among them;
        // a test that counts requests clears it itself.
        s_Allocations = s_Frees = s_Raises = 0;
        s_RefuseAllocations = false;
        s_Completed.clear();
        s_Renames.clear();
        substanceKitClearFaults();
        ASSERT_EQ(substanceKitContextInit(&m_Context, this, 0x10005, 0), kSubstanceKitOk);
        // The memory callbacks are registered before the linker handle is made, since without them
        // anything that allocates fails with a memory error. The linker has no memory callbacks of
        // its own and uses these.
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackMalloc, reinterpret_cast<void*>(&CountingMalloc));
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackFree, reinterpret_cast<void*>(&CountingFree));
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackOutputCompleted, reinterpret_cast<void*>(&OnCompleted));
        substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackInputImage, reinterpret_cast<void*>(&OnInputImage));
        ASSERT_EQ(substanceKitLinkerContextInit(&m_Linker, 0x10001, 19), kSubstanceKitOk);
        substanceKitLinkerContextSetCallback(m_Linker, kSubstanceKitCallbackUidCollision, reinterpret_cast<void*>(&OnCollision));
        ASSERT_EQ(substanceKitLinkerHandleInit(&m_LinkerHandle, m_Linker), kSubstanceKitOk);
    }

    void TearDown() override
    {
        // The engine handle goes first, while the linker handle still owns the blob it was made
        // from. The balance is checked last, once all owners have released their blocks.
        if (m_Handle)
            substanceKitHandleRelease(m_Handle);
        substanceKitLinkerHandleRelease(m_LinkerHandle);
        substanceKitLinkerContextRelease(m_Linker);
        substanceKitContextRelease(m_Context);
        substanceKitClearFaults();
        EXPECT_EQ(s_Allocations, s_Frees) << "every kit block goes back through the free callback";
    }

    void Push(const char* name)
    {
        // This buffer dies when Push returns, yet linking happens later, so these tests rely on
        // the linker not needing the caller's bytes after the push.
        const std::vector<uint8_t> package = ReadPackage(name);
        ASSERT_FALSE(package.empty()) << name;
        ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_LinkerHandle, package.data(), package.size()), kSubstanceKitOk);
    }

    // Clears the selection before adding the requested UIDs, so the blob depends only on this
    // list. A failed ASSERT leaves just this helper, not the calling test, and m_Handle may then
    // still be null.
    void LinkAndInit(std::initializer_list<uint32_t> outputs)
    {
        substanceLinkerHandleSelectOutputs(m_LinkerHandle, kSubstanceKitSelectClear, 0);
        for (uint32_t uid : outputs)
            ASSERT_EQ(substanceLinkerHandleSelectOutputs(m_LinkerHandle, kSubstanceKitSelectOutput, uid), kSubstanceKitOk);
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_EQ(substanceLinkerHandleLink(m_LinkerHandle, &data, &size), kSubstanceKitOk);
        ASSERT_EQ(substanceHandleInit(&m_Handle, m_Context, data, size, nullptr), kSubstanceKitOk);
    }

    // Walks the descriptions until the index runs past the last input. When linked graphs share an
    // identifier the first match wins, so an input of a later graph can't be reached by that name.
    uint32_t InputIndex(const char* identifier)
    {
        SubstanceKitInputDesc description{};
        for (uint32_t i = 0; SubstanceInputDesc(m_Handle, i, &description) == kSubstanceKitOk; ++i)
            if (strcmp(description.identifier, identifier) == 0)
                return i;
        ADD_FAILURE() << identifier;
        return 0;
    }

    void PushInt(const char* identifier, uint32_t type, std::initializer_list<int32_t> values)
    {
        // The push receives a bare pointer without a length, so the caller must give as many
        // values as the type has components, such as two for Int2.
        std::vector<int32_t> value(values);
        ASSERT_EQ(substanceKitHandlePushInput(m_Handle, 0, InputIndex(identifier), type, value.data(), nullptr), kSubstanceKitOk);
    }

    void PushFloat4(const char* identifier, const float value[4])
    {
        ASSERT_EQ(substanceKitHandlePushInput(m_Handle, 0, InputIndex(identifier), kSubstanceKitInputFloat4, value, nullptr), kSubstanceKitOk);
    }

    // Computes the given outputs and takes their images (freed by the caller through CountingFree).
    std::vector<SubstanceKitImage> Compute(std::vector<uint32_t> outputs)
    {
        EXPECT_EQ(substanceKitHandlePushOutputs(m_Handle, kSubstanceKitOutputsValuePass, outputs.data(), uint32_t(outputs.size()), nullptr), kSubstanceKitOk);
        EXPECT_EQ(substanceKitHandleStart(m_Handle, 0), kSubstanceKitOk);
        std::vector<SubstanceKitImage> images;
        // Images come back in completion order, looked up by the UID behind each completed index.
        // s_Completed is cleared only in SetUp, so a second Compute in the same test would visit
        // the earlier completions too.
        for (const Completed& completed : s_Completed)
        {
            SubstanceKitOutputDesc description{};
            EXPECT_EQ(substanceKitHandleGetOutputDesc(completed.handle, completed.index, &description), kSubstanceKitOk);
            SubstanceKitImage image{};
            EXPECT_EQ(substanceKitHandleGetOutputs(m_Handle, kSubstanceKitGetOutputByUid, description.uid, 1, &image), kSubstanceKitOk);
            images.push_back(image);
        }
        return images;
    }

    static const uint8_t* Pixel(const SubstanceKitImage& image, uint32_t x, uint32_t y)
    {
        // Rows are tightly packed at 4 bytes a pixel: (64, 64) in a 256-wide image lies at (64 *
        // 256 + 64) * 4 = 65792.
        return static_cast<const uint8_t*>(image.buffer) + (size_t(y) * image.width + x) * 4;
    }

    SubstanceKitContext* m_Context = nullptr;
    SubstanceKitLinkerContext* m_Linker = nullptr;
    SubstanceKitLinkerHandle* m_LinkerHandle = nullptr;
    SubstanceKitHandle* m_Handle = nullptr;
};

// Compares the four channels as int vectors, so a mismatch prints the whole pixel as numbers. The
// do/while makes it one statement, usable as a loop body without braces.
#define EXPECT_PIXEL(image, x, y, r, g, b, a)                                                 \
    do {                                                                                      \
        const uint8_t* p_ = Pixel((image), (x), (y));                                         \
        EXPECT_EQ((std::vector<int>{p_[0], p_[1], p_[2], p_[3]}), (std::vector<int>{r, g, b, a})) \
            << "at (" << (x) << ", " << (y) << ")";                                           \
    } while (0)

TEST_F(SubstanceKitTest, CheckerPackageGeneratesBothOutputsWithItsTilesAndColours)
{
    Push("Checker.tsbp");
    LinkAndInit({100, 101});
    // Sizes are base-2 exponents: 8 gives 256 pixels, and 4 tiles across make each tile 64 wide.
    // Pixels 63 and 64 therefore lie on either side of a tile edge, and (64, 64) is back to the
    // first colour.
    PushInt("$outputsize", kSubstanceKitInputInt2, {8, 8});
    PushInt("tiles", kSubstanceKitInputInt1, {4});
    const float colourA[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    const float colourB[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    PushFloat4("colorA", colourA);
    PushFloat4("colorB", colourB);

    std::vector<SubstanceKitImage> images = Compute({100, 101});
    ASSERT_EQ(s_Completed.size(), 2u);
    const SubstanceKitImage& baseColor = images[0];
    EXPECT_EQ(baseColor.width, 256);
    EXPECT_EQ(baseColor.height, 256);
    EXPECT_EQ(baseColor.pixelFormat, 0);
    EXPECT_PIXEL(baseColor, 0, 0, 255, 128, 0, 255);
    EXPECT_PIXEL(baseColor, 64, 0, 0, 0, 255, 255);
    EXPECT_PIXEL(baseColor, 64, 64, 255, 128, 0, 255);
    EXPECT_PIXEL(baseColor, 63, 0, 255, 128, 0, 255);
    for (SubstanceKitImage& image : images)
        CountingFree(image.buffer);
}

TEST_F(SubstanceKitTest, ClashingUidsOfASecondPackageAreMovedAndReported)
{
    Push("Checker.tsbp");
    Push("Tiles.tsbp");
    const uint32_t offset = 0x01000000u;
    // Inputs 1 and 2 and output 100 exist in both packages, so the second package's copies move up
    // by the offset, inputs reported before outputs. Output 102 clashes with nothing and keeps its
    // UID.
    const std::vector<Rename> expected = {
        {1, 1, 1 + offset}, {1, 2, 2 + offset}, {0, 100, 100 + offset},
    };
    EXPECT_EQ(s_Renames, expected);

    // The moved output still reads its own graph's inputs under their new UIDs.
    LinkAndInit({100, 100 + offset, 102});
    // Only the first graph shrinks, to 2^2 = 4 pixels; the second keeps its default of 16, which
    // the image request below must also show.
    PushInt("$outputsize", kSubstanceKitInputInt2, {2, 2});  // the first graph's
    ASSERT_EQ(substanceKitHandlePushInput(m_Handle, 0, InputIndex("pattern"), kSubstanceKitInputImage, &s_InputRecord, nullptr), kSubstanceKitOk);
    // Dropped here so that the count covers this computation alone.
    s_Requests.clear();
    std::vector<SubstanceKitImage> images = Compute({100, 100 + offset, 102});
    ASSERT_EQ(s_Requests.size(), 1u) << "the image input is asked for once, at its output's size";
    EXPECT_EQ(s_Requests[0].width32, 16u);
    EXPECT_EQ(s_Requests[0].height32, 16u);
    EXPECT_EQ(s_Requests[0].format[0], kSubstanceKitPixelRGBA);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].width, 4) << "each output takes the size of its own graph";
    EXPECT_EQ(images[1].width, 16);
    EXPECT_EQ(images[2].width, 16);
    EXPECT_PIXEL(images[2], 0, 0, 0, 255, 0, 255);  // the image input's pixel
    for (SubstanceKitImage& image : images)
        CountingFree(image.buffer);
}

TEST_F(SubstanceKitTest, FrozenInputIgnoresPushesAndShuffledOutputTakesChannels)
{
    Push("Checker.tsbp");
    const int32_t oneTile[4] = {1, 0, 0, 0};
    // Freezing has to happen before the link, because it is the linked blob that carries the
    // constant.
    ASSERT_EQ(substanceKitLinkerHandleSetConstantInput(m_LinkerHandle, 3, oneTile), kSubstanceKitOk);
    SubstanceKitShuffleLayout layout{};
    layout.channels[0] = {100, 2, 0.0f, 1.0f};  // red := baseColor's blue
    // Low 1 and high 0 reverse the range, so a full red of 255 comes out as 0.
    layout.channels[1] = {100, 0, 1.0f, 0.0f};  // green := inverted baseColor's red
    layout.channelCount = 2;
    uint32_t shuffled = 0;
    ASSERT_EQ(substanceKitLinkerHandleCreateShuffledOutput(m_LinkerHandle, &shuffled, 0, 0, 2, &layout), kSubstanceKitOk);
    LinkAndInit({shuffled});
    // The output is 8 pixels wide. If the pushed 4 tiles took effect, each would span 2 pixels and
    // x = 3 would fall in the second tile, so the loop below would notice.
    PushInt("$outputsize", kSubstanceKitInputInt2, {3, 3});
    PushInt("tiles", kSubstanceKitInputInt1, {4});

    std::vector<SubstanceKitImage> images = Compute({shuffled});
    ASSERT_EQ(images.size(), 1u);
    // One tile whatever was pushed: colourA (red) everywhere, so blue 0 and inverted red 0.
    for (uint32_t y = 0; y < 8; y += 7)
        for (uint32_t x = 0; x < 8; x += 3)
            EXPECT_PIXEL(images[0], x, y, 0, 0, 0, 255);
    CountingFree(images[0].buffer);
}

TEST_F(SubstanceKitTest, BudgetBelowTheWorkingImagesAsksForMoreMemory)
{
    Push("Tiles.tsbp");
    LinkAndInit({100});
    uint8_t resources[112] = {};
    // A one-byte limit is too small for any working image, so the computation has to call the
    // raise callback, and OnRaise removes the limit.
    const uint64_t oneByte = 1;
    memcpy(resources + 72, &oneByte, 8);
    ASSERT_EQ(substanceKitHandleSwitchHardware(m_Handle, 0, resources, nullptr, 0), kSubstanceKitOk);
    substanceKitContextSetCallback(m_Context, kSubstanceKitCallbackRaiseMemory, reinterpret_cast<void*>(&OnRaise));
    std::vector<SubstanceKitImage> images = Compute({100});
    EXPECT_EQ(s_Raises, 1) << "the raise lifted the limit";
    ASSERT_EQ(images.size(), 1u);
    // A ramp over 16 pixels clamped to [0.25, 0.75]: the normal tilts against the slope.
    auto level = [](float x) { float v = (x / 15.0f - 0.25f) / 0.5f; return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); };
    // The slope at x = 8 comes from its neighbours: level(9) = 0.7 and level(7) = 0.433, so dx is
    // about 1.067 and length about 1.462. That puts red near 34 and blue near 215. Green stays at
    // 128 because the ramp does not change along y.
    const float dx = (level(9) - level(7)) * 4.0f;
    const float length = std::sqrt(dx * dx + 1.0f);
    const uint8_t* normal = Pixel(images[0], 8, 8);
    EXPECT_NEAR(normal[0], (-dx / length * 0.5f + 0.5f) * 255.0f, 1.0);
    EXPECT_EQ(normal[1], 128);
    EXPECT_NEAR(normal[2], (1.0f / length * 0.5f + 0.5f) * 255.0f, 1.0);
    // At x = 1 both neighbours, 0 and 2, lie below 0.25 and clamp to 0, so the normal points
    // straight out.
    EXPECT_PIXEL(images[0], 1, 3, 128, 128, 255, 255);  // flat where the levels clamp
    CountingFree(images[0].buffer);
}

TEST_F(SubstanceKitTest, DamagedPackagesAndLinkedBlobsAreRefused)
{
    const std::vector<uint8_t> package = ReadPackage("Checker.tsbp");
    // Tries every proper prefix of the package, including the empty one. The intact package is
    // pushed into the same linker handle afterwards, so a refused push must leave that handle
    // usable.
    for (size_t length = 0; length < package.size(); ++length)
        EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(m_LinkerHandle, package.data(), length), kSubstanceKitErrorData) << length;

    std::vector<uint8_t> hostile = package;
    const uint32_t hugeCount = 0x7fffffff;
    // The file keeps its full length and only the count lies, so the reader has to check counts
    // against the data present.
    memcpy(hostile.data() + 8, &hugeCount, 4);  // the graph count
    EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(m_LinkerHandle, hostile.data(), hostile.size()), kSubstanceKitErrorData);

    Push("Checker.tsbp");
    substanceLinkerHandleSelectOutputs(m_LinkerHandle, kSubstanceKitSelectOutput, 100);
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(m_LinkerHandle, &data, &size), kSubstanceKitOk);
    std::vector<uint8_t> blob(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    for (size_t length : {size_t(0), size_t(11), size / 2, size - 1})
    {
        SubstanceKitHandle* handle = nullptr;
        // Size 0 would mean reusing data from an earlier handle, so the empty case is tried with
        // one byte instead.
        EXPECT_EQ(substanceHandleInit(&handle, m_Context, blob.data(), length == 0 ? 1 : length, nullptr), kSubstanceKitErrorData) << length;
        EXPECT_EQ(handle, nullptr);
    }
    EXPECT_EQ(substanceHandleInit(&m_Handle, m_Context, package.data(), package.size(), nullptr), kSubstanceKitErrorData) << "a package is not a linked blob";
}

TEST_F(SubstanceKitTest, InjectedFaultsFailTheOperationAndTheTraceNamesEveryCall)
{
    Push("Checker.tsbp");
    LinkAndInit({100});
    // Reset after the setup calls, so the trace holds just the three operations below. The call
    // that fails by injection is traced too.
    substanceKitTraceReset();
    substanceKitInjectFault(kKitOpStart, kSubstanceKitErrorInjected, 1);
    const uint32_t outputs[] = {100};
    EXPECT_EQ(substanceKitHandlePushOutputs(m_Handle, kSubstanceKitOutputsValuePass, outputs, 1, nullptr), kSubstanceKitOk);
    EXPECT_EQ(substanceKitHandleStart(m_Handle, 0), kSubstanceKitErrorInjected);
    EXPECT_TRUE(s_Completed.empty());
    // The outputs are not pushed again: the list from the value pass survives the failed start.
    EXPECT_EQ(substanceKitHandleStart(m_Handle, 0), kSubstanceKitOk) << "the fault was for one call";
    ASSERT_EQ(substanceKitTraceCount(), 3u);
    EXPECT_EQ(substanceKitTraceEntry(0), uint32_t(kKitOpPushOutputs));
    EXPECT_EQ(substanceKitTraceEntry(1), uint32_t(kKitOpStart));
    EXPECT_EQ(substanceKitTraceEntry(2), uint32_t(kKitOpStart));

    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(m_LinkerHandle, &data, &size), kSubstanceKitOk);
    EXPECT_EQ(substanceKitHandlePushOutputs(m_Handle, kSubstanceKitOutputsValuePass, outputs, 1, nullptr), kSubstanceKitOk);
    // Refusal begins only after the link and the push have succeeded, so the memory errors below
    // come from the handle init and the start themselves.
    s_RefuseAllocations = true;
    SubstanceKitHandle* refused = nullptr;
    EXPECT_EQ(substanceHandleInit(&refused, m_Context, data, size, nullptr), kSubstanceKitErrorMemory);
    EXPECT_EQ(substanceKitHandleStart(m_Handle, 0), kSubstanceKitErrorMemory) << "no working images";
    s_RefuseAllocations = false;
}
} // namespace
