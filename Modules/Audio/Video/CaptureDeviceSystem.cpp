/*
 * Carries the capture calls to the kernel and decides which implementation callers get. The
 * methods pass results through and leave errno for the caller to read. GetCaptureDeviceSystem
 * chooses between the two file-level variables on each call, without a lock.
 */
#include "Modules/Audio/Video/CaptureDeviceSystem.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class LinuxCaptureDeviceSystem final : public CaptureDeviceSystem
{
public:
    bool NodeExists(const char* path) override
    {
        struct stat info;
        return stat(path, &info) == 0;
    }
    int Open(const char* path, bool nonBlocking) override { return open(path, O_RDWR | (nonBlocking ? O_NONBLOCK : 0)); }
    int Close(int descriptor) override { return close(descriptor); }
    int Request(int descriptor, unsigned long request, void* argument) override
    {
        int result;
        // A signal arriving during the request is no answer from the device.
        do
            result = ioctl(descriptor, request, argument);
        while (result == -1 && errno == EINTR);
        return result;
    }
    void* Map(int descriptor, size_t length, int64_t offset) override
    {
        void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, off_t(offset));
        // mmap reports failure as MAP_FAILED, which is not a null pointer, so it is translated
        // into the null that callers test for.
        return address == MAP_FAILED ? nullptr : address;
    }
    int Unmap(void* address, size_t length) override { return munmap(address, length); }
};

LinuxCaptureDeviceSystem s_Linux;
CaptureDeviceSystem* s_Installed = nullptr;
} // namespace

CaptureDeviceSystem& GetCaptureDeviceSystem()
{
    return s_Installed != nullptr ? *s_Installed : s_Linux;
}

void SetCaptureDeviceSystem(CaptureDeviceSystem* system)
{
    // The pointer is borrowed: the installed object must outlive its use here.
    s_Installed = system;
}
