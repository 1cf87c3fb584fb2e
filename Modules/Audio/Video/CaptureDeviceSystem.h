#pragma once
// The system calls webcam capture makes: the device nodes, their Video4Linux2 requests and the
// mapping of capture buffers. The Linux implementation hands them to the kernel; a test installs
// a device of its own behind the same calls (a machine without cameras has no node to open).
// Threads: main thread.
#include <cstddef>
#include <cstdint>

class CaptureDeviceSystem
{
public:
    virtual ~CaptureDeviceSystem() {}
    virtual bool NodeExists(const char* path) = 0;
    // A descriptor, or -1 with errno set.
    virtual int Open(const char* path, bool nonBlocking) = 0;
    virtual int Close(int descriptor) = 0;
    // The ioctl request's result: -1 with errno set on failure.
    virtual int Request(int descriptor, unsigned long request, void* argument) = 0;
    // The mapped address, or null on failure.
    virtual void* Map(int descriptor, size_t length, int64_t offset) = 0;
    virtual int Unmap(void* address, size_t length) = 0;
};

// The installed system: the kernel's unless a test installed its own (null restores it).
CaptureDeviceSystem& GetCaptureDeviceSystem();
void SetCaptureDeviceSystem(CaptureDeviceSystem* system);
