/*
 * Starts the player's graphics device in child processes and checks which device it ends up with
 * and how long that device stays. Within a child the order matters: the command line is parsed and
 * the graphics caps are created first, and InstallEngineGfxDevice must run before
 * CreateEngineGfxDevice can yield a device. A child returns 0 when its steps hold and a different
 * non-zero code for each failing step, so the exit code the parent compares with 0 also tells
 * where the run stopped. Separate processes keep the global device, caps and command line of one
 * case out of the next.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
TEST(PlayerGraphicsDevice, NoGraphicsCreatesTheNullDeviceThroughSelection)
{
    ChildResult result = RunInChild([] {
        static const char* const argv[] = {"player", "-batchmode", "-nographics"};
        ParseCommandLine(3, argv);
        CreateGraphicsCapsInstance();
        SelectGraphicsApiFromCommandLine();
        if (HasCommandLineOption("nographics"))
            SetForcedGfxRenderer(4);
        if (!CreateEngineGfxDevice() || GetPlayerGfxDevice() != nullptr || GetPlayerGfxRenderer() != 4)
            return 1; // before the player chooses, no device is made and the renderer reads as null
        // The same create call succeeded above without making a device; after the install it has
        // to make one, which is why it is called again.
        InstallEngineGfxDevice();
        if (!CreateEngineGfxDevice())
            return 2;
        GfxDevice* device = GetPlayerGfxDevice();
        if (device == nullptr || device->GetRenderer() != 4 || GetPlayerGfxRenderer() != 4 || !device->IsValidState())
            return 3;
        device->BeginFrame();
        if (!device->IsInsideFrame())
            return 4;
        device->EndFrame();
        ActivateBackBuffer(*device);
        PresentGfxDeviceFrame(*device);
        DestroyEngineGfxDevice();
        // Code 5 means the global device outlived its destruction.
        return IsGfxDevice() ? 5 : 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Forcing GfxDevice: Null")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("NullGfxDevice:\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("    Version:  NULL 1.0 [1.0]\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("    Renderer: Null Device\n")) << result.output;
}

// The device layer's graphics-jobs query answers the player settings' flag once the engine device
// is installed, including what "force-gfx-jobs" made of it when the device was created.
TEST(PlayerGraphicsDevice, TheGraphicsJobsQueryAnswersThePlayerSettings)
{
    struct Case
    {
        const char* name;
        bool hasSettings;
        bool settingsFlag;
        const char* forceValue;   // null: no option
        bool expected;
    };
    const Case cases[] = {
        {"no player settings", false, false, nullptr, false},
        {"off in the settings", true, false, nullptr, false},
        {"on in the settings", true, true, nullptr, true},
        {"forced on", true, false, "native", true},
        {"forced off", true, true, "off", false},
    };
    for (const Case& c : cases)
    {
        ChildResult result = RunInChild([&c] {
            // With no force value the count passed on is 3, so the parser reads neither the option
            // nor the null pointer behind it; with one it is 5.
            const char* argv[] = {"player", "-batchmode", "-nographics", "-force-gfx-jobs", c.forceValue};
            ParseCommandLine(c.forceValue != nullptr ? 5 : 3, argv);
            playertests::EnsurePlayerObjectModel();
            CreateGraphicsCapsInstance();
            if (c.hasSettings)
            {
                PlayerSettings* settings = NewObject<PlayerSettings>();
                settings->Reset();
                settings->graphicsJobs = c.settingsFlag;
                SetManagerInContext(kPlayerSettingsSlot, settings);
            }
            SetForcedGfxRenderer(4);
            // Until the install, the query has to answer false in every case, the ones whose
            // settings hold true included.
            if (GetGfxDeviceHooks().graphicsJobsEnabled())
                return 1;
            InstallEngineGfxDevice();
            if (!CreateEngineGfxDevice())
                return 2;
            // Kept in a local so that the device is destroyed before the verdict is returned.
            const bool answered = GetGfxDeviceHooks().graphicsJobsEnabled();
            DestroyEngineGfxDevice();
            return answered == c.expected ? 0 : 3;
        });
        EXPECT_EQ(0, result.exitCode) << c.name << ": " << result.output;
    }
}
}

namespace
{
// A device the caller set is used as it is, and is not the player's to destroy.
TEST(PlayerGraphicsDevice, ADeviceAlreadySetIsUsedAndKept)
{
    ChildResult result = RunInChild([] {
        static const char* const argv[] = {"player", "-batchmode", "-nographics"};
        ParseCommandLine(3, argv);
        CreateGraphicsCapsInstance();
        GfxDevice* own = CreateNullGfxDevice();
        SetGfxDevice(own);
        InstallEngineGfxDevice();
        // The install and the create call have to leave a device that is already there alone and
        // still report success.
        if (!CreateEngineGfxDevice() || GetPlayerGfxDevice() != own)
            return 1;
        DestroyEngineGfxDevice();
        return GetPlayerGfxDevice() == own ? 0 : 2;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
}
