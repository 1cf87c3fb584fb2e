/*
 * Gives each test a fresh recording device. Set-up makes the caps, then the name registry if there
 * is none, then the device; tear-down removes the device before the caps.
 */
#pragma once
// A recording device installed as the calling thread's device, with fresh graphics caps.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGraphicsCapsInstance();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        // Drops what construction and installation recorded, so that tests count from zero.
        device->ClearCalls();
    }
    void TearDown() override
    {
        // Uninstalled before deletion, so the thread is not left with a dangling device.
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
    }

    RecordingGfxDevice* device = nullptr;
};
