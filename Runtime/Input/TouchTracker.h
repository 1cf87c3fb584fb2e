#pragma once
// Turns a platform's raw touch reports (identifier, phase, position, time) into per-frame touch
// state: up to 32 simultaneous touches, each with a small stable finger id, a phase, the motion
// and time since the last frame, and a tap count that grows when a touch begins close in time and
// place to one that just ended. A platform calls BeginFrame once per frame, feeds the frame's
// reports through AddTouch and may call MergeSameFrameTaps before the touches are read.
// Threads: one thread, no lock.
#include <cstdint>
#include "Runtime/Math/Vector2f.h"

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// What GetTouch hands out.
struct Touch
{
    int32_t fingerId = -1;
    Vector2f position;
    Vector2f startPosition;
    Vector2f delta;
    float deltaTime = 0.0f;
    uint32_t tapCount = 0;
    int32_t phase = kTouchCanceled;
    int32_t kind = 0;
    float measurements[2] = {1.0f, 1.0f};
    float moreMeasurements[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct TouchSlot : Touch
{
    int64_t timestamp = 0;  // microseconds of the last report
    uint32_t platformTouchId = ~0u;
    uint64_t lastUpdateFrame = 0;
    uint64_t beganFrame = 0;
    // An end phase that arrived in the frame the touch began, applied at the next frame; 0 none.
    int32_t pendingPhase = 0;

    bool InUse() const { return fingerId != -1; }
};

class TouchTracker
{
public:
    static const int32_t kMaxTouches = 32;
    // Reports closer in time than this can count as repeated taps.
    static const int64_t kTapTimeMicroseconds = 149999;

    TouchTracker(bool lockMultiTouchOff, float dotsPerInch);
    TouchTracker(bool lockMultiTouchOff, bool capabilityFlag, float dotsPerInch);
    virtual ~TouchTracker();
    TouchTracker(const TouchTracker&) = delete;
    TouchTracker& operator=(const TouchTracker&) = delete;

    void Reset();
    // One report, its time in ticks of a clock of `ticksPerSecond`. A rate of 0 or less drops
    // the report.
    void AddTouch(int32_t platformTouchId, int32_t phase, int64_t time, int32_t ticksPerSecond, float x, float y);
    void UpdateTouch(uint64_t platformTouchId, const Vector2f& position, int32_t phase, int64_t timeMicroseconds, uint64_t frame);
    void BeginFrame();
    // BeginFrame without advancing the frame counter.
    void RefreshFrame();
    void MergeSameFrameTaps();

    // Touches reported or updated in the current frame.
    uint32_t GetTouchCount() const;
    [[nodiscard]] bool GetTouch(uint64_t index, Touch& out) const;
    // Touches that have not ended.
    uint32_t GetLiveTouchCount() const;
    uint32_t GetMaxTapCountNear(int64_t timeMicroseconds, const Vector2f& position) const;
    bool HasPlatformTouch(int32_t platformTouchId) const;
    uint32_t FindPlatformTouches(uint64_t platformTouchId, TouchSlot** out);

    // Null when all 32 finger ids are in use.
    TouchSlot* AllocateSlot();
    void ExpireSlot(TouchSlot& slot);
    int32_t CompactFingerId(int32_t fingerId);
    void ExpireStaleTouches(uint64_t frame, int64_t timeMicroseconds);

    bool IsMultiTouchEnabled() const { return !m_MultiTouchLockedOff && m_MultiTouchEnabled; }
    void SetMultiTouchEnabled(bool enabled)
    {
        if (!m_MultiTouchLockedOff)
            m_MultiTouchEnabled = enabled;
    }
    bool IsTouchSupported() const { return true; }
    bool GetCapabilityFlag() const { return m_CapabilityFlag; }
    bool GetSecondCapabilityFlag() const { return false; }
    uint64_t GetFrame() const { return m_Frame; }
    const TouchSlot& GetSlot(int32_t index) const { return m_Slots[index]; }

private:
    void BeginFrameSlots();
    bool InsideTapRadius(const Vector2f& a, const Vector2f& b) const;
    int32_t LowestFreeFingerId() const;
    void Begin(TouchSlot& slot, uint64_t id, const Vector2f& position, int64_t time, uint64_t frame, uint32_t tapCandidate);
    void End(TouchSlot& slot, int32_t phase, uint64_t frame);
    static void Update(TouchSlot& slot, const Vector2f& position, int64_t time, uint64_t frame);

    TouchSlot* m_Slots;
    uint32_t m_UsedFingerIds = 0;
    uint64_t m_Frame = 1;
    float m_TapRadiusSquared;
    bool m_CapabilityFlag;
    bool m_MultiTouchEnabled;
    bool m_MultiTouchLockedOff;
};
