/*
 * Trades one frame at a time with a host through a shared memory block: the picture goes out into
 * the pixel area, while mouse, keys, size and reset requests come in through the header.
 * Initialize makes the block, UpdateIfActive runs the exchange and Close gives the block up.
 * Everything in an exchange happens under the block's lock, and its order matters: picture or size
 * change, buttons and keys, pointer, reset, then the GUI events derived from the resulting input
 * state.
 */
#include "Modules/ClusterScreenBridge/NScreenBridge.h"
#include <cfloat>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/ScreenManager.h"

IMPLEMENT_OBJECT_CLASS(NScreenBridge, {.persistentTypeID = 280})

namespace
{
const int32_t kKeyDownEvent = 4;
const int32_t kKeyUpEvent = 5;
const int32_t kMouseButtonPressed = 0;
const int32_t kMouseButtonReleased = 1;
// What a reset leaves in the button state: neither pressed nor released.
const int32_t kMouseButtonLeftAlone = 2;

// Button numbers count from the first mouse button's key code, so button 1 sets
// kFirstMouseButtonKey + 1.
void ApplyMouseButton(InputManager& input, const NScreenHeader& header)
{
    const int32_t state = header.mouseButtonState;
    if (state != kMouseButtonPressed && state != kMouseButtonReleased)
        return;
    // Any button number outside the key table would wrap the code; SetKeyState ignores the rest.
    if (header.mouseButton < 0 || header.mouseButton >= kKeyCodeCount - kFirstMouseButtonKey)
        return;
    input.SetKeyState(kFirstMouseButtonKey + header.mouseButton, state == kMouseButtonPressed);
}

void ApplyKeyEvents(InputManager& input, const NScreenHeader& header)
{
    // The host's count is outside input: the table has 32 entries.
    int32_t count = header.keyEventCount;
    // A count of -1 becomes 0 and one of 40 becomes 32.
    count = count < 0 ? 0 : (count > kNScreenMaxKeyEvents ? kNScreenMaxKeyEvents : count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Entries apply in table order, so a down followed by an up of the same key leaves it up;
        // other kinds are skipped.
        if (header.keyEventKinds[i] == kKeyDownEvent)
            input.SetKeyState(header.keyCodes[i], true);
        else if (header.keyEventKinds[i] == kKeyUpEvent)
            input.SetKeyState(header.keyCodes[i], false);
    }
}

// The delta is measured from the position of the previous exchange, which the caller keeps; an
// unmoved pointer gives a delta of zero.
void ApplyMousePosition(InputManager& input, const NScreenHeader& header, Vector2f& previous)
{
    const Vector2f position(float(header.mouseX), float(header.mouseY));
    input.SetMousePosition(position);
    input.SetMouseDelta(Vector2f(position.x - previous.x, position.y - previous.y));
    input.SetMouseScrollDelta(Vector2f(0.0f, 0.0f));
    previous = position;
}

// The picture into the pixel area, clipped to the rows that fit it.
NScreenExchange CopyPicture(GfxDevice* device, NScreenSharedMem& block, int32_t width, int32_t height)
{
    if (device == nullptr || !device->IsValidState() || width <= 0 || height <= 0)
        return NScreenExchange::InputOnly;
    const int64_t rowBytes = int64_t(width) * 4;
    // A width of 1000 needs 4000 bytes a row, so a 16,000-byte area takes 4 rows of a 10-row
    // picture. The 64-bit arithmetic keeps a large width from overflowing.
    const int64_t fittingRows = int64_t(block.GetPixelBytes()) / rowBytes;
    const int32_t rows = int32_t(fittingRows < height ? fittingRows : height);
    if (rows <= 0)
        return NScreenExchange::InputOnly;
    // The image refers to the block's own pixels, so the readback writes straight into shared
    // memory.
    ImageReference image(width, rows, int(rowBytes), TextureFormat::RGBA32, block.GetPixels());
    if (!device->ReadbackImage(image, 0, 0, width, rows, 0, 0))
        return NScreenExchange::InputOnly;
    SetOpaqueAlpha(block.GetPixels(), size_t(width) * size_t(rows));
    return NScreenExchange::PictureCopied;
}
}

// The count is in pixels, not bytes: the buffer must hold 4 * count bytes, at any alignment.
void SetOpaqueAlpha(uint8_t* pixels, size_t count)
{
    // Byte 3 of each little-endian word is the alpha: one OR per pixel, four pixels a vector.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "alpha is the top byte of each word");
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    // Sixteen pixels a round: of 35, two rounds take 0 to 31 and the loop below finishes 32 to 34.
    for (; i + 16 <= count; i += 16)
    {
        __m128i* p = reinterpret_cast<__m128i*>(pixels + 4 * i);
        const __m128i a = _mm_or_si128(_mm_loadu_si128(p + 0), alpha);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(p + 1), alpha);
        const __m128i c = _mm_or_si128(_mm_loadu_si128(p + 2), alpha);
        const __m128i d = _mm_or_si128(_mm_loadu_si128(p + 3), alpha);
        _mm_storeu_si128(p + 0, a);
        _mm_storeu_si128(p + 1, b);
        _mm_storeu_si128(p + 2, c);
        _mm_storeu_si128(p + 3, d);
    }
    for (; i < count; ++i)
        pixels[4 * i + 3] = 0xFF;
}

NScreenBridge::NScreenBridge(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

NScreenBridge::~NScreenBridge()
{
    Close();
}

void NScreenBridge::Initialize(int32_t screenId)
{
    // Comes first because it frees an earlier block and sets the id to -1, which would wipe the
    // new id if done later.
    Close();
    m_ScreenId = screenId;
    m_Block = TOVAN_NEW(NScreenSharedMem, kMemDefault)(kNScreenPixelBytes, false, NScreenSharedMemoryName(screenId));
    (void)m_Block->Open();
}

// May be called repeatedly, as from quit, clean-up and the destructor: without a block it only
// resets the id.
void NScreenBridge::Close()
{
    m_ScreenId = -1;
    if (m_Block == nullptr)
        return;
    m_Block->Close();
    TOVAN_DELETE(m_Block, kMemDefault);
    m_Block = nullptr;
}

void NScreenBridge::UpdateIfActive()
{
    if (IsActive())
        (void)Update();
}

NScreenExchange NScreenBridge::Update()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return NScreenExchange::Inactive;
    // Without a graphics device the exchange still runs, and carries input but no picture.
    return Exchange(*screen, IsGfxDevice() ? &GetGfxDevice() : nullptr, GetInputManager());
}

NScreenExchange NScreenBridge::Exchange(ScreenManager& screen, GfxDevice* device, InputManager* input)
{
    if (!IsActive())
        return NScreenExchange::Inactive;
    const int32_t width = screen.GetWidth();
    const int32_t height = screen.GetHeight();
    const NScreenLock lock = m_Block->Lock();
    // A recovered lock is held like a normal one and is released at the end; any other result
    // leaves before the header is touched, with nothing to unlock.
    if (lock != NScreenLock::Locked && lock != NScreenLock::Recovered)
        return NScreenExchange::SkippedLockTimedOut;
    NScreenHeader& header = *m_Block->GetHeader();
    NScreenExchange result = NScreenExchange::InputOnly;
    // The picture is copied only when both sides agree on the size. If the host asks for 1280 by
    // 720 while the screen is 1920 by 1080, this exchange only requests the change, and a later
    // one copies once the sizes match.
    if (header.requestedWidth == width && header.requestedHeight == height)
        result = CopyPicture(device, *m_Block, width, height);
    else if (header.requestedWidth > 0 && header.requestedHeight > 0)
    {
        // A block the host has not filled in yet asks for no size at all.
        screen.SetResolutionImmediate(header.requestedWidth, header.requestedHeight, false, 0);
        result = NScreenExchange::ResolutionRequested;
    }
    if (input != nullptr)
    {
        ApplyMouseButton(*input, header);
        ApplyKeyEvents(*input, header);
    }
    // Cleared even without an input manager, so the same events are not applied again by the next
    // exchange.
    header.keyEventCount = 0;
    if (input != nullptr)
        ApplyMousePosition(*input, header, m_PreviousMouse);
    // Runs after the input above, so the reset also covers what this exchange has just applied.
    if (header.resetRequest != 0)
    {
        if (input != nullptr)
        {
            input->ResetInputAxes();
            input->Reset();
        }
        // Otherwise the next exchange would apply the old button state again, right after the
        // reset.
        header.mouseButtonState = kMouseButtonLeftAlone;
        header.keyEventCount = 0;
        header.resetRequest = 0;
    }
    // Comes after the reset so the events follow the final input state. The height is read again
    // because the resolution request above may have changed it.
    if (input != nullptr)
        EmitBridgedMouseEvents(0, screen.GetHeight());
    m_Block->Unlock();
    return result;
}
