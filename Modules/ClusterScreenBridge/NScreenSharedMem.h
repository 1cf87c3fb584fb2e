#pragma once
// The shared-memory block of one bridged screen: a header that the host process and the player
// exchange input and resolution requests through, and the pixel area the player copies its
// picture into, all guarded by a process-shared mutex inside the block. The host owns the block
// (creates and sizes it, initialises the mutex, finally destroys both); the player opens it as
// it finds it, checks its size first, and never creates or unlinks it.
//
// Layout (host byte order): see the offsets below; the pixel area holds 1280 x 720 RGBA pixels.
// Threads: one thread of each process; every access happens with the block's mutex held.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

const int32_t kNScreenHeaderSize = 336;
const int32_t kNScreenPixelBytes = 3686400;
const int32_t kNScreenMaxKeyEvents = 32;

// The header as the host writes it; the mutex lives at offset 296.
struct NScreenHeader
{
    int32_t requestedWidth;    // 0
    int32_t requestedHeight;   // 4
    int32_t reserved0;         // 8
    int32_t resetRequest;      // 12
    int32_t mouseX;            // 16
    int32_t mouseY;            // 20
    int32_t mouseButton;       // 24
    int32_t mouseButtonState;  // 28: 0 pressed, 1 released, anything else: leave the button alone
    int32_t keyEventCount;     // 32
    int32_t keyCodes[kNScreenMaxKeyEvents];       // 36
    int32_t keyEventKinds[kNScreenMaxKeyEvents];  // 164: 4 key down, 5 key up
    int32_t reserved1;         // 292
};
static_assert(sizeof(NScreenHeader) == 296, "the mutex follows the header at offset 296");
const int32_t kNScreenMutexOffset = 296;

// Results of a timed lock of the block's mutex.
enum class NScreenLock
{
    Locked,
    // The previous holder died holding it; the block's state was taken over as it is.
    Recovered,
    TimedOut,
    Failed,
};

class NScreenSharedMem
{
public:
    // The longest wait for the host's mutex: a host that holds it longer costs one frame's exchange.
    static const int32_t kLockTimeoutMilliseconds = 20;

    NScreenSharedMem(int32_t pixelBytes, bool owner, const core::string& name);
    ~NScreenSharedMem() { Close(); }
    NScreenSharedMem(const NScreenSharedMem&) = delete;
    NScreenSharedMem& operator=(const NScreenSharedMem&) = delete;

    // Opens (the owner: creates and sizes) and maps the block; prints the reason and answers
    // false when the block is missing, smaller than expected or cannot be mapped.
    bool Open();
    void Close();

    bool IsMapped() const { return m_Mapping != nullptr; }
    NScreenHeader* GetHeader() const { return static_cast<NScreenHeader*>(m_Mapping); }
    uint8_t* GetPixels() const { return m_Pixels; }
    int32_t GetPixelBytes() const { return m_TotalSize - kNScreenHeaderSize; }
    int32_t GetDescriptor() const { return m_Descriptor; }

    NScreenLock Lock();
    void Unlock();

private:
    void* MutexAddress() const { return static_cast<uint8_t*>(m_Mapping) + kNScreenMutexOffset; }

    int32_t m_Descriptor = 0;
    int32_t m_TotalSize;
    core::string m_Name;
    bool m_Owner;
    void* m_Mapping = nullptr;
    uint8_t* m_Pixels = nullptr;
};

// "/RivazOziderUdazORerazo" followed by the screen id in decimal.
core::string NScreenSharedMemoryName(int32_t screenId);
