#pragma once
// The bridge to a host process that shows the player's picture and feeds it input through a
// shared-memory block (NScreenSharedMem). One bridge at most, created at start when the command
// line has "-nscreenid <n>". Once per frame, early and before scripts, it takes the block's
// mutex, feeds the header's mouse and key input into the input manager, switches the screen to
// the resolution the host asks for, and copies the current picture into the pixel area (alpha
// 255). A host that holds the mutex past the timed lock costs that frame's exchange, never the
// frame itself.
// Threads: main thread only.
#include <cstdint>
#include "Modules/ClusterScreenBridge/NScreenSharedMem.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/Object.h"

class GfxDevice;
class InputManager;
class ScreenManager;

// What one frame's exchange did, for the tests.
enum class NScreenExchange
{
    Inactive,
    SkippedLockTimedOut,
    ResolutionRequested,
    PictureCopied,
    // The sizes matched but the device could not copy (lost or no picture).
    InputOnly,
};

class NScreenBridge final : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(NScreenBridge, Object)
public:
    NScreenBridge(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NScreenBridge() override;

    // Stores the id and opens the block "/RivazOziderUdazORerazo<id>".
    void Initialize(int32_t screenId);
    void UpdateIfActive();
    NScreenExchange Update();
    // The exchange against the given screen, device and input manager (each may be null but the screen).
    NScreenExchange Exchange(ScreenManager& screen, GfxDevice* device, InputManager* input);
    void Close();

    bool IsActive() const { return m_ScreenId >= 0 && m_Block != nullptr && m_Block->IsMapped(); }
    int32_t GetScreenId() const { return m_ScreenId; }
    NScreenSharedMem* GetBlock() const { return m_Block; }

private:
    int32_t m_ScreenId = -1;
    NScreenSharedMem* m_Block = nullptr;
    // The pointer position of the previous exchange, for the mouse delta; (0, 0) at first.
    Vector2f m_PreviousMouse = Vector2f(0.0f, 0.0f);
};

// Sets the alpha byte of `count` RGBA pixels to 255.
void SetOpaqueAlpha(uint8_t* pixels, size_t count);
// Queues the GUI mouse events of the bridged mouse for a display: moves and drags from the input
// manager's deltas, downs and ups from changes of buttons 0 and 1 since the previous emission.
void EmitBridgedMouseEvents(int32_t display);
// The same with the screen height the pointer's y is flipped against.
void EmitBridgedMouseEvents(int32_t display, int32_t screenHeight);
// Forgets the previous emission's buttons (each process starts with both up).
void ResetBridgedMouseEvents();

// The module's hooks, for the tests that drive them by hand.
void NScreenBridgeOnEngineInitialized();
void NScreenBridgeOnEngineCleanup();
NScreenBridge* GetNScreenBridge();
const int32_t kNScreenBridgeLoopSlot = 11;
