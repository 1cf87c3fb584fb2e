/*
 * Checks which graphics device comes out of a command line, a build's renderer list and the set of
 * available back ends, and which contexts are prepared on the way. Tests that parse options, force
 * a renderer or create a device do it in a child process, since those choices last for the whole
 * process. The child answers with printed text or a numbered exit code, and the parent checks
 * that. Inside a child the order matters: options, back ends and hooks come first, then selection,
 * then creation. Renderer names, single context preparations and the flipping of a span are
 * checked directly in the test process.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Interface/Tests/GfxDeviceTestSupport.h"

namespace
{
// Inputs of one child run. The table below fills it by position and leaves trailing fields out, so
// the order of the fields and their defaults are part of every case.
struct SelectionRun
{
    std::vector<std::string> options;
    std::vector<int32_t> graphicsAPIs;
    int32_t processors = 2;
    // Renderer types the recording factory agrees to make. A type left out is still requested and
    // recorded, but yields no device, which is how a case makes creation move on through the list.
    std::vector<int32_t> available = {4, 8, 11, 17, 21};
    bool noGraphics = false;
    // Withholds the renderer list and both graphics jobs pointers; the processor count is still
    // passed.
    bool noBuildSettings = false;
};

// Runs selection and creation in a child with a recording back-end factory. The child prints
// each back-end request as "request <type> <flags>", then "device <renderer>" or "device none",
// "level <gl level>" and the captured log.
std::string RunSelection(const SelectionRun& run)
{
    ChildResult result = RunInChild([&run] {
        // The first entry stands for the program name. The others point into run.options, which
        // outlives the child's work.
        std::vector<const char*> argv = {"player"};
        for (const std::string& option : run.options)
            argv.push_back(option.c_str());
        ParseCommandLine(int(argv.size()), argv.data());
        CreateGraphicsCapsInstance();
        SetBackEndFactory(CreateRecordingBackEnd);
        SetRecordingBackEndAvailability(run.available);
        // Capturing starts before selection so that the messages about forced renderers, logged
        // from here on, are part of the output.
        LogCapture log;
        SelectGraphicsApiFromCommandLine();
        // Follows the command-line step, so renderer 4 is the forced one when creation starts,
        // whatever the options chose.
        if (run.noGraphics)
            SetForcedGfxRenderer(4);
        // Creation writes through the pointers to these two locals: the flag starts as false, yet
        // the case with "-force-gfx-jobs native" expects "jobs 1 0" afterwards.
        bool graphicsJobs = false;
        int32_t graphicsJobMode = 0;
        GfxDeviceCreationSettings settings;
        if (!run.noBuildSettings)
        {
            settings.graphicsAPIs = run.graphicsAPIs.data();
            settings.graphicsAPICount = int32_t(run.graphicsAPIs.size());
            settings.graphicsJobs = &graphicsJobs;
            settings.graphicsJobMode = &graphicsJobMode;
        }
        settings.processorCount = run.processors;
        GfxDevice* device = CreateGfxDevice(0, settings);
        // Refused requests are listed too, in the order they were made, so a case can check the
        // whole path to the device and not just its end.
        for (const RecordedBackEndRequest& request : RecordedBackEndRequests())
            printf("request %d %u\n", request.rendererType, request.flags);
        if (device != nullptr)
            printf("device %d mode %d\n", device->GetRenderer(), GetGfxThreadingMode());
        else
            printf("device none\n");
        printf("level %u\n", GetRequestedGLLevel());
        printf("jobs %d %d\n", graphicsJobs ? 1 : 0, graphicsJobMode);
        printf("%s", log.All().c_str());
        // Flushed before the device is destroyed, so the report is already out if tearing down
        // ends the child early.
        fflush(stdout);
        DestroyGfxDevice();
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    return result.output;
}

// Plain substring search, so the ends of a text matter: "request 17 " accepts any flags, "request
// 17 4\n" only 4, and a bare "request" in the absent list rules out every request.
bool Has(const std::string& output, const char* text)
{
    return output.find(text) != std::string::npos;
}

// One row of the table. Each expected text is searched for on its own, so their order is not
// checked unless one text spans several lines, as the three requests of the list case do.
struct SelectionCase
{
    const char* what;
    SelectionRun run;
    std::vector<const char*> expected;
    std::vector<const char*> absent;
};

TEST(GfxDeviceSelection, CommandLineAndBuildListChooseTheDevice)
{
    // Inner braces follow SelectionRun: {{}, {21, 11, 17}, 2, {17}} means no options, a list of
    // three, two processors and only 17 available. There 21 and 11 are requested and refused, then
    // 17 makes the device. The second number of a request is its flags: 17 gets 4 with two
    // processors, but 0 with one processor or in batch mode.
    const SelectionCase cases[] = {
        {"direct wins over mt", {{"-force-gfx-direct", "-force-gfx-mt"}, {17}}, {"request 17 6\n", "device 17 mode 0\n"}, {}},
        {"the first versioned option in order", {{"-force-glcore45", "-force-glcore41"}, {17}}, {"request 17 ", "level 8\n", "Forcing GfxDevice: OpenGL Core"}, {}},
        {"vulkan overrides gl", {{"-force-vulkan", "-force-glcore"}, {21}}, {"request 21 ", "device 21 ", "level 12\n"}, {"request 17"}},
        {"two processors: threaded", {{}, {17}}, {"request 17 4\n"}, {}},
        {"batch mode: not threaded", {{"-batchmode"}, {17}}, {"request 17 0\n"}, {}},
        {"one processor: not threaded", {{}, {17}, 1}, {"request 17 0\n"}, {}},
        {"forced but not built", {{"-force-glcore"}, {21}},
         {"Forced GfxDevice 'OpenGL Core' was not built from editor, shaders will not be available", "device none\n"}, {"request"}},
        {"forced without build", {{"-force-glcore", "-force-gfx-without-build"}, {21}}, {"request 17 4\n", "device 17 "}, {}},
        {"empty list: OpenGL core", {{}, {}}, {"request 17 4\n", "device 17 "}, {}},
        {"no build settings: OpenGL core", {{}, {}, 2, {4, 8, 11, 17, 21}, false, true}, {"request 17 4\n"}, {}},
        {"null from the list is direct", {{}, {4}}, {"request 4 2\n", "device 4 "}, {}},
        {"list in order until one is made", {{}, {21, 11, 17}, 2, {17}}, {"request 21 4\nrequest 11 4\nrequest 17 4\n", "device 17 "}, {}},
        {"nographics: the null device behind the client", {{"-batchmode", "-nographics"}, {17}, 2, {4, 8, 11, 17, 21}, true},
         {"Forcing GfxDevice: Null", "request 4 0\n", "device 4 "}, {"request 17"}},
        {"graphics jobs make vulkan direct", {{"-force-gfx-jobs", "native"}, {21}}, {"request 21 2\n", "jobs 1 0\n"}, {}},
        {"graphics jobs off", {{"-force-gfx-jobs", "off"}, {17}}, {"jobs 0 0\n"}, {}},
    };
    // Each case gets a child of its own, so options and a forced renderer cannot carry over into
    // the next one.
    for (const SelectionCase& c : cases)
    {
        const std::string output = RunSelection(c.run);
        for (const char* text : c.expected)
            EXPECT_TRUE(Has(output, text)) << c.what << ": expected \"" << text << "\" in\n" << output;
        for (const char* text : c.absent)
            EXPECT_FALSE(Has(output, text)) << c.what << ": did not expect \"" << text << "\" in\n" << output;
    }
}

// A type without a name (3) gives an empty string, while one past the named types (23) gives the
// unknown text; callers can tell the two apart.
TEST(GfxDeviceSelection, RendererNamesAndSets)
{
    EXPECT_STREQ("OpenGL Core", GetGfxDeviceTypeName(17));
    EXPECT_STREQ("Null", GetGfxDeviceTypeName(4));
    EXPECT_STREQ("", GetGfxDeviceTypeName(3));
    EXPECT_STREQ("Nintendo Switch (NVN)", GetGfxDeviceTypeName(22));
    EXPECT_STREQ("Unknown device type", GetGfxDeviceTypeName(23));
    EXPECT_TRUE(IsClientCapableRenderer(4));
    EXPECT_FALSE(IsClientCapableRenderer(0));
    EXPECT_TRUE(RendererHasNativeGraphicsJobs(21));
    EXPECT_FALSE(RendererHasNativeGraphicsJobs(17));
}

// Runs in the test process itself. Renderer 21 is refused until a hook reports support for it, and
// 17 depends on the hook that makes the context.
TEST(GfxDeviceSelection, ContextPreparationPerRenderer)
{
    LogCapture log;
    EXPECT_TRUE(CreateGraphicsContextForRenderer(4, 0, nullptr));
    EXPECT_FALSE(CreateGraphicsContextForRenderer(2, 0, nullptr));
    EXPECT_TRUE(log.Contains("Unknown renderer 2"));
    EXPECT_FALSE(CreateGraphicsContextForRenderer(21, 0, nullptr));
    InstallHook(GetGfxBackEndCreators().detectVulkanSupport, [] { return int32_t(2); });
    EXPECT_TRUE(CreateGraphicsContextForRenderer(21, 0, nullptr));
    // Accepts level 12 alone, which reveals the level asked for: passing 0 succeeds because it
    // leads to a request for 12, and passing 8 fails.
    InstallHook(GetGfxBackEndCreators().createMasterGLContext, [](void*, uint32_t level) { return level == 12; });
    EXPECT_TRUE(CreateGraphicsContextForRenderer(17, 0, nullptr));
    EXPECT_FALSE(CreateGraphicsContextForRenderer(17, 8, nullptr));
    // The hook table is shared by the process, so hooks left installed would change later tests.
    // The checks above are all EXPECTs, which do not return early, so this line is reached.
    ClearHooks(GetGfxBackEndCreators());
}

// The exit code names the stage that failed: 1 for installing the device, 2 for the current
// renderer type, 3 for anything left after destruction.
TEST(GfxDeviceSelection, CreatedDeviceIsInstalledAndDestroyed)
{
    ChildResult result = RunInChild([] {
        CreateGraphicsCapsInstance();
        GfxDeviceCreationSettings settings;
        const int32_t apis[] = {4};
        settings.graphicsAPIs = apis;
        settings.graphicsAPICount = 1;
        bool jobs = false;
        settings.graphicsJobs = &jobs;
        GfxDevice* device = CreateGfxDevice(0, settings);
        if (device == nullptr || !IsGfxDevice() || &GetGfxDevice() != device || GetRealGfxDevice() != device || !IsRealGfxDeviceThreadOwner())
            return 1;
        if (GetCurrentRendererType() != 4)
            return 2;
        DestroyGfxDevice();
        // The conditional binds more loosely than ||, so any one of the three leftovers gives 3.
        return IsGfxDevice() || GetRealGfxDevice() != nullptr || GetGfxDeviceRaw() != nullptr ? 3 : 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}

namespace
{
TEST(GfxDeviceSelection, StartUpContextStepTriesTheListOrTheForcedRenderer)
{
    ChildResult result = RunInChild([] {
        LogCapture log;
        // Without a hook for its support 21 is refused, and 2 is an unknown renderer, so this list
        // has no way out; the usable list succeeds only by going on to 4.
        const int32_t unusable[] = {21, 2};
        const int32_t usable[] = {21, 4};
        if (PrepareGraphicsContextAtStart(nullptr, 0, nullptr) != kGraphicsContextSkipped)
            return 1;
        if (PrepareGraphicsContextAtStart(usable, 2, nullptr) != kGraphicsContextReady)
            return 2;
        if (PrepareGraphicsContextAtStart(unusable, 2, nullptr) != kGraphicsContextNoSupportedRenderer ||
            !log.Contains("No supported renderers found, exiting"))
            return 3;
        // Forcing comes last because it stays in effect, and the checks above need the list to
        // decide. The list still holds the usable 4, so the failure shows that a forced renderer
        // does not fall back here.
        SetForcedGfxRenderer(21);
        if (PrepareGraphicsContextAtStart(usable, 2, nullptr) != kGraphicsContextForcedNotSupported ||
            !log.Contains("Forced renderer 21 is not supported, exiting"))
            return 4;
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}

namespace
{
// The context hook captures nothing and works through these two. The count rises only in a case's
// child, so each case starts from zero.
int32_t s_MasterContextRequests = 0;
bool s_MasterContextAvailable = true;

// Start-up prepared Vulkan only; its device then fails. The fall-back to GL makes the window's
// master context first (once), and a GL candidate whose context cannot be had is passed over.
TEST(GfxDeviceSelection, FallBackToGLPreparesTheMasterContextItNeeds)
{
    struct Case
    {
        bool forceVulkan;
        bool contextAvailable;
        int32_t expectedRenderer;
        // Counts the hook's calls over start-up and creation together, refused ones included.
        int32_t expectedContextRequests;
    };
    const Case cases[] = {
        {true, true, 17, 1},     // forced Vulkan refused: GL, its context made at creation
        {true, false, 4, 1},     // no GL context either: the list's next renderer
        {false, true, 17, 1},    // start-up prepared GL already: not made again
    };
    for (const Case& c : cases)
    {
        ChildResult result = RunInChild([&c] {
            const char* argv[] = {"player", "-force-vulkan"};
            // A count of 1 hides the second argument, so the same array serves the cases that do
            // not force Vulkan.
            ParseCommandLine(c.forceVulkan ? 2 : 1, argv);
            CreateGraphicsCapsInstance();
            SetBackEndFactory(CreateRecordingBackEnd);
            // Renderer 21 is missing here although the hook below reports support for it: its
            // start-up step succeeds and only its device fails, which is what sets off the
            // fall-back.
            SetRecordingBackEndAvailability({4, 17});
            s_MasterContextAvailable = c.contextAvailable;
            InstallHook(GetGfxBackEndCreators().detectVulkanSupport, [] { return int32_t(2); });
            InstallHook(GetGfxBackEndCreators().createMasterGLContext, [](void* window, uint32_t) {
                ++s_MasterContextRequests;
                // Creation below is not handed the window's address, so a forced Vulkan run
                // reaches 17 only if the window given at start-up was kept for this call.
                return window != nullptr && s_MasterContextAvailable;
            });
            SelectGraphicsApiFromCommandLine();
            int32_t window = 0;
            const int32_t apis[] = {17, 21, 4};
            if (PrepareGraphicsContextAtStart(apis, 3, &window) != kGraphicsContextReady)
                return 1;
            bool jobs = false;
            GfxDeviceCreationSettings settings;
            settings.graphicsAPIs = apis;
            settings.graphicsAPICount = 3;
            settings.graphicsJobs = &jobs;
            GfxDevice* device = CreateGfxDevice(0, settings);
            printf("device %d, %d context requests\n", device != nullptr ? device->GetRenderer() : -1, s_MasterContextRequests);
            fflush(stdout);
            if (device == nullptr || device->GetRenderer() != c.expectedRenderer)
                return 2;
            return s_MasterContextRequests == c.expectedContextRequests ? 0 : 3;
        });
        EXPECT_EQ(0, result.exitCode) << "force " << c.forceVulkan << " context " << c.contextAvailable << "\n" << result.output;
    }
}
}

// A span mirrored within the height: what reaches past the far edge is cut off, one starting
// below the near edge keeps its length, and one wholly outside becomes empty.
TEST(GfxDeviceSelection, FlipRectVerticallyMirrorsAndClipsTheSpan)
{
    struct Case
    {
        int32_t start, length, height;
        int32_t flippedStart, flippedLength;
    };
    // The mirrored start is height - start - length: 600 - 0 - 100 = 500. For 550 it is -50, so
    // the start becomes 0 and the length 100 - 50 = 50. A negative length is turned round first:
    // 10 and -20 cover -10 to 10, giving 600 + 10 - 20 = 590 and length 20. In the last row start
    // + length does not fit in 32 bits, and the span must still come out empty.
    const Case cases[] = {
        {0, 100, 600, 500, 100},
        {550, 100, 600, 0, 50},
        {-50, 100, 600, 550, 100},
        {700, 100, 600, 0, 0},
        {0, 600, 600, 0, 600},
        {10, -20, 600, 590, 20},
        {INT32_MAX, INT32_MAX, 600, 0, 0},
    };
    for (const Case& test : cases)
    {
        // Both values are changed in place, so copies are passed and the case keeps its inputs for
        // the failure messages.
        int32_t start = test.start;
        int32_t length = test.length;
        FlipRectVertically(start, length, test.height);
        EXPECT_EQ(start, test.flippedStart) << test.start << " + " << test.length << " in " << test.height;
        EXPECT_EQ(length, test.flippedLength) << test.start << " + " << test.length << " in " << test.height;
    }
}
