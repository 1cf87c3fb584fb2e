#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Player/PlayerGfxDevice.h"
#include "Runtime/Player/PlayerGraphicsDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"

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
        InstallEngineGfxDevice();
        if (!CreatePlayerGfxDevice())
            return 1;
        PlayerGfxDevice* device = GetPlayerGfxDevicePtr();
        if (device->GetRenderer() != 4 || !IsGfxDevice() || !device->IsValidState())
            return 2;
        device->BeginFrame();
        if (!device->IsInsideFrame() || !GetGfxDevice().IsInsideFrame())
            return 3;
        device->EndFrame();
        device->SetBackBufferActive();
        device->PresentFrame(-1);
        DestroyPlayerGfxDevice();
        return IsGfxDevice() ? 4 : 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("Forcing GfxDevice: Null")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("NullGfxDevice:\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("    Version:  NULL 1.0 [1.0]\n")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("    Renderer: Null Device\n")) << result.output;
}
}
