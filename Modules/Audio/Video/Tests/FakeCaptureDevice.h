#pragma once
// A capture system for the webcam tests: device nodes held in memory that answer the
// Video4Linux2 requests the webcam texture makes, hand out mapped buffers and deliver gradient
// frames in YUYV or RGB32 while streaming.
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Modules/Audio/Video/CaptureDeviceSystem.h"

namespace videotexturetest
{
struct FakeCameraNode
{
    std::string card = "X";
    bool canCapture = true;
    bool opens = true;
    bool acceptsYuyv = true;
    bool acceptsRgb32 = true;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t buffersGranted = 8;
};

class FakeCaptureSystem final : public CaptureDeviceSystem
{
public:
    // Installs itself; the kernel's system comes back when it goes.
    FakeCaptureSystem();
    ~FakeCaptureSystem() override;

    // Node /dev/video<number> exists from now on.
    FakeCameraNode& AddNode(int number);
    // One new frame is ready on every streaming device.
    void DeliverFrame() { ++m_FramesReady; }

    bool NodeExists(const char* path) override;
    int Open(const char* path, bool nonBlocking) override;
    int Close(int descriptor) override;
    int Request(int descriptor, unsigned long request, void* argument) override;
    void* Map(int descriptor, size_t length, int64_t offset) override;
    int Unmap(void* address, size_t length) override;

    // The last size and format a device was set to, and the last frame period asked for.
    uint32_t setWidth = 0, setHeight = 0, setFormat = 0, periodDenominator = 0;
    int openDescriptors = 0;
    int mappedBuffers = 0;

    // The gradient bytes of pixel (x, row): YUYV luma and RGB32's four bytes.
    static uint8_t Luma(uint32_t x, uint32_t row) { return uint8_t(16 + (x + 2 * row) % 220); }
    static uint32_t Rgb32(uint32_t x, uint32_t row) { return 0xFF000000u | ((x & 0xFF) << 16) | ((row & 0xFF) << 8) | ((x + row) & 0xFF); }

private:
    struct Device
    {
        FakeCameraNode* node = nullptr;
        uint32_t width = 0, height = 0, format = 0;
        bool streaming = false;
        uint32_t sequence = 0;
        int framesTaken = 0;
        std::vector<std::vector<uint8_t>> buffers;
        std::vector<bool> queued;
    };
    FakeCameraNode* NodeAt(const char* path);
    void FillFrame(Device& device, std::vector<uint8_t>& buffer);

    std::map<std::string, FakeCameraNode> m_Nodes;
    std::map<int, Device> m_Devices;
    int m_NextDescriptor = 40;
    int m_FramesReady = 0;
};
}
