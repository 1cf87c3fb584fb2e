/*
 * Keeps touches in a fixed array of 32 slots and a bit mask of the finger ids they hold. A report
 * goes from AddTouch, which converts its time, to UpdateTouch, which expires old touches, picks or
 * allocates a slot and then runs Begin, or End and Update. BeginFrame advances the frame counter
 * and prepares the slots, so it has to come before the frame's reports. A slot is visible to
 * readers while its lastUpdateFrame equals the current frame; an ended one stops being stamped,
 * drops out of view and lingers for a while so that a following tap can find its count.
 */
#include "Runtime/Input/TouchTracker.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Must not be shorter than kTapTimeMicroseconds, because UpdateTouch expires stale touches before
// it looks for a tap to continue. At a gap of exactly 150000 the slot still exists, but the tap
// count starts again at 1.
const int64_t kStaleTouchMicroseconds = 150000;
const int64_t kMicrosecondsPerSecond = 1000000;

bool IsEndPhase(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

// A pending end counts as well: such a touch still shows as begun, but takes no further moves, and
// a new touch with the same platform id may follow it.
bool IsEnding(const TouchSlot& slot)
{
    return slot.InUse() && (IsEndPhase(slot.phase) || IsEndPhase(slot.pendingPhase));
}

float DistanceSquared(const Vector2f& a, const Vector2f& b)
{
    Vector2f d = a - b;
    return Dot(d, d);
}
}

TouchTracker::TouchTracker(bool lockMultiTouchOff, float dotsPerInch) : TouchTracker(lockMultiTouchOff, false, dotsPerInch) {}

TouchTracker::TouchTracker(bool lockMultiTouchOff, bool capabilityFlag, float dotsPerInch)
    : m_Slots(new TouchSlot[kMaxTouches])
    , m_CapabilityFlag(capabilityFlag)
    , m_MultiTouchEnabled(!lockMultiTouchOff)
    , m_MultiTouchLockedOff(lockMultiTouchOff)
{
    // 0.4 cm in pixels. Kept per tracker: a process-wide value would give every tracker the
    // density of whichever tracker happened to be used first.
    float radius = dotsPerInch * 0.4f * 0.393701f;
    // Stored squared so that it compares directly with DistanceSquared. At 100 dots per inch the
    // radius is about 15.75 pixels and this is about 248.
    m_TapRadiusSquared = radius * radius;
    Reset();
}

TouchTracker::~TouchTracker()
{
    delete[] m_Slots;
}

// The frame restarts at 1, above the 0 that an empty slot carries as its last update. The
// multi-touch setting is left as it is.
void TouchTracker::Reset()
{
    for (int32_t i = 0; i < kMaxTouches; ++i)
        m_Slots[i] = TouchSlot();
    m_UsedFingerIds = 0;
    m_Frame = 1;
}

bool TouchTracker::InsideTapRadius(const Vector2f& a, const Vector2f& b) const
{
    return DistanceSquared(a, b) < m_TapRadiusSquared;
}

int32_t TouchTracker::LowestFreeFingerId() const
{
    for (int32_t id = 0; id < kMaxTouches; ++id)
        if ((m_UsedFingerIds & (1u << id)) == 0)
            return id;
    return -1;
}

// With multi-touch off, reports with an id above 0 are dropped. The time is multiplied before it
// is divided, in 128 bits: at 1 GHz the product with a million would pass the signed 64-bit range
// after about two and a half hours of ticks.
void TouchTracker::AddTouch(int32_t platformTouchId, int32_t phase, int64_t time, int32_t ticksPerSecond, float x, float y)
{
    if (!IsMultiTouchEnabled() && platformTouchId > 0)
        return;
    if (ticksPerSecond <= 0)
        return;
    // Exact for every rate; an integer quotient of the rate and a million would turn a 1.5 MHz
    // clock into a 1 MHz one.
    __int128 microseconds = __int128(time) * kMicrosecondsPerSecond / ticksPerSecond;
    UpdateTouch(uint64_t(int64_t(platformTouchId)), Vector2f(x, y), phase, int64_t(microseconds), m_Frame);
}

// One platform id can own several slots, such as an ended touch and its successor, so every match
// is examined. A beginning looks among the ending slots for one to reuse and for a tap count to
// continue; any other phase looks for the touch that is still going on.
void TouchTracker::UpdateTouch(uint64_t platformTouchId, const Vector2f& position, int32_t phase, int64_t time, uint64_t frame)
{
    ExpireStaleTouches(m_Frame, time);
    TouchSlot* found[kMaxTouches];
    uint32_t count = FindPlatformTouches(platformTouchId, found);
    TouchSlot* chosen = nullptr;
    uint32_t tapCandidate = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        TouchSlot& slot = *found[i];
        if (phase == kTouchBegan)
        {
            if (!IsEnding(slot))
                continue;
            // A slot stamped in the current frame still has an end to show to readers, so it is
            // not overwritten; the new touch then gets a fresh slot but can still inherit the tap
            // count below.
            if (m_Frame > slot.lastUpdateFrame)
                chosen = &slot;
            if (time - slot.timestamp <= kTapTimeMicroseconds && InsideTapRadius(slot.position, position))
                tapCandidate = slot.tapCount;
        }
        else
        {
            if (IsEnding(slot))
                continue;
            // Two ongoing touches with one platform id are reduced to the one later in the array.
            if (chosen != nullptr)
                ExpireSlot(*chosen);
            chosen = &slot;
        }
    }

    if (chosen == nullptr)
    {
        // A move or an end without an ongoing touch is dropped; it never creates one.
        if (phase != kTouchBegan)
            return;
        chosen = AllocateSlot();
        if (chosen == nullptr)
            return;
    }
    if (phase == kTouchBegan)
    {
        Begin(*chosen, platformTouchId, position, time, frame, tapCandidate);
        return;
    }
    // The half-pixel test has to run before Update overwrites the position it measures from. Moved
    // replaces Stationary alone, so a touch keeps Began for the whole frame it began in. An end
    // passes through Update too, which adds its last motion and time.
    if (IsEndPhase(phase))
        End(*chosen, phase, frame);
    else if (phase == kTouchMoved && chosen->phase == kTouchStationary && DistanceSquared(chosen->position, position) >= 0.25f)
        chosen->phase = kTouchMoved;
    Update(*chosen, position, time, frame);
}

void TouchTracker::Begin(TouchSlot& slot, uint64_t id, const Vector2f& position, int64_t time, uint64_t frame, uint32_t tapCandidate)
{
    slot.platformTouchId = uint32_t(id);
    slot.position = position;
    slot.startPosition = position;
    slot.phase = kTouchBegan;
    slot.timestamp = time;
    slot.beganFrame = frame;
    slot.lastUpdateFrame = frame;
    slot.measurements[0] = slot.measurements[1] = 1.0f;
    for (float& m : slot.moreMeasurements)
        m = 0.0f;
    slot.tapCount = m_TapRadiusSquared > 0.0f ? tapCandidate + 1 : 1;
    // A reused slot kept the id of its former touch, and a lower one may have become free since.
    slot.fingerId = CompactFingerId(slot.fingerId);
}

void TouchTracker::End(TouchSlot& slot, int32_t phase, uint64_t frame)
{
    // Ended in the frame it began: shown as begun this frame, as ended from the next.
    if (frame == slot.beganFrame)
        slot.pendingPhase = phase;
    else
        slot.phase = phase;
    if (phase != kTouchCanceled)
        return;
    // A cancel ends the other ongoing touches too, but as a pending phase, so they are shown as
    // canceled from the next frame.
    for (int32_t i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& other = m_Slots[i];
        if (&other != &slot && other.InUse() && !IsEnding(other))
            other.pendingPhase = kTouchCanceled;
    }
}

// Delta and time add up over all reports of a frame; BeginFrameSlots clears them. Reports at 1000,
// 2000 and 3000 microseconds, with a new frame after the first, give a deltaTime of 0.002.
void TouchTracker::Update(TouchSlot& slot, const Vector2f& position, int64_t time, uint64_t frame)
{
    // A touch at exactly the origin has no previous position to move from.
    if (DistanceSquared(slot.position, Vector2f()) > 0.00001f * 0.00001f)
        slot.delta = slot.delta + (position - slot.position);
    slot.position = position;
    if (slot.timestamp != 0)
        slot.deltaTime += float(time - slot.timestamp) / float(kMicrosecondsPerSecond);
    slot.timestamp = time;
    slot.lastUpdateFrame = frame;
}

void TouchTracker::BeginFrameSlots()
{
    for (int32_t i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        // Ended touches are not stamped with the new frame. That hides them from GetTouch and
        // makes their slots open to reuse and expiry.
        if (!slot.InUse() || IsEndPhase(slot.phase))
            continue;
        slot.delta = Vector2f();
        slot.deltaTime = 0.0f;
        slot.lastUpdateFrame = m_Frame;
        if (IsEndPhase(slot.pendingPhase))
        {
            slot.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
            slot.phase = kTouchStationary;
    }
}

void TouchTracker::BeginFrame()
{
    ++m_Frame;
    BeginFrameSlots();
}

void TouchTracker::RefreshFrame()
{
    BeginFrameSlots();
}

// Joins quick taps that began and ended within one frame. Two such taps sit in two slots with
// counts 1 and 2 and finger ids 0 and 1; the first is expired and the second takes over id 0. With
// three, the loop repeats this and leaves one touch with count 3.
void TouchTracker::MergeSameFrameTaps()
{
    for (int32_t a = 0; a < kMaxTouches; ++a)
    {
        TouchSlot& tap = m_Slots[a];
        if (!tap.InUse() || tap.beganFrame != m_Frame || tap.lastUpdateFrame != m_Frame || !IsEndPhase(tap.pendingPhase) || IsEndPhase(tap.phase))
            continue;
        TouchSlot* later = nullptr;
        for (int32_t b = 0; b < kMaxTouches && later == nullptr; ++b)
        {
            TouchSlot& other = m_Slots[b];
            if (b != a && other.InUse() && other.beganFrame == m_Frame && other.lastUpdateFrame == m_Frame &&
                other.platformTouchId == tap.platformTouchId && other.tapCount > tap.tapCount &&
                other.timestamp - tap.timestamp <= kTapTimeMicroseconds && InsideTapRadius(other.position, tap.position) &&
                !IsEndPhase(other.phase))
                later = &other;
        }
        if (later != nullptr)
        {
            tap.pendingPhase = 0;
            ExpireSlot(tap);
            later->fingerId = CompactFingerId(later->fingerId);
        }
        else
            tap.fingerId = CompactFingerId(tap.fingerId);
    }
}

uint32_t TouchTracker::GetTouchCount() const
{
    uint32_t count = 0;
    for (int32_t i = 0; i < kMaxTouches; ++i)
        if (m_Slots[i].InUse() && m_Slots[i].lastUpdateFrame == m_Frame)
            ++count;
    return count;
}

// The index counts the touches visible in this frame in slot order, so it is neither a slot number
// nor a finger id. On false, out is left unchanged.
bool TouchTracker::GetTouch(uint64_t index, Touch& out) const
{
    for (int32_t i = 0; i < kMaxTouches; ++i)
    {
        const TouchSlot& slot = m_Slots[i];
        if (!slot.InUse() || slot.lastUpdateFrame != m_Frame)
            continue;
        if (index-- == 0)
        {
            out = slot;
            return true;
        }
    }
    return false;
}

// A touch whose end is still pending counts as live, since its phase has not changed yet.
uint32_t TouchTracker::GetLiveTouchCount() const
{
    uint32_t count = 0;
    for (int32_t i = 0; i < kMaxTouches; ++i)
        if (m_Slots[i].InUse() && !IsEndPhase(m_Slots[i].phase))
            ++count;
    return count;
}

uint32_t TouchTracker::GetMaxTapCountNear(int64_t time, const Vector2f& position) const
{
    uint32_t best = 0;
    for (int32_t i = 0; i < kMaxTouches; ++i)
    {
        const TouchSlot& slot = m_Slots[i];
        if (slot.InUse() && time - slot.timestamp <= kTapTimeMicroseconds && InsideTapRadius(slot.position, position) && slot.tapCount > best)
            best = slot.tapCount;
    }
    return best;
}

bool TouchTracker::HasPlatformTouch(int32_t platformTouchId) const
{
    for (int32_t i = 0; i < kMaxTouches; ++i)
        if (m_Slots[i].InUse() && m_Slots[i].platformTouchId == uint32_t(platformTouchId))
            return true;
    return false;
}

// The caller's array needs room for kMaxTouches pointers. They point into the tracker's own slots,
// and expiring a slot empties it in place.
uint32_t TouchTracker::FindPlatformTouches(uint64_t platformTouchId, TouchSlot** out)
{
    uint32_t count = 0;
    for (int32_t i = 0; i < kMaxTouches; ++i)
        // Empty slots carry the all-ones identifier too; they are never a touch.
        if (m_Slots[i].InUse() && uint64_t(m_Slots[i].platformTouchId) == platformTouchId)
            out[count++] = &m_Slots[i];
    return count;
}

// The returned slot already counts as in use and holds its finger id. Ended touches keep theirs
// until they expire, so null can come back with fewer than 32 live touches.
TouchSlot* TouchTracker::AllocateSlot()
{
    int32_t id = LowestFreeFingerId();
    if (id < 0)
        return nullptr;
    for (int32_t i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (slot.InUse())
            continue;
        slot.fingerId = id;
        m_UsedFingerIds |= 1u << id;
        slot.delta = Vector2f();
        slot.deltaTime = 0.0f;
        slot.pendingPhase = 0;
        return &slot;
    }
    return nullptr;
}

void TouchTracker::ExpireSlot(TouchSlot& slot)
{
    if (!slot.InUse())
    {
        ErrorString("Trying to expire empty touch slot!");
        return;
    }
    // The id bit has to be cleared first, since the reset below wipes fingerId.
    m_UsedFingerIds &= ~(1u << slot.fingerId);
    slot = TouchSlot();
}

// Moves a touch to the lowest free id if that is below its own, and updates the mask. With ids 1
// and 2 taken, 2 becomes 0 and the mask goes from 110 to 011 in binary. The caller must store the
// result, or slot and mask disagree.
int32_t TouchTracker::CompactFingerId(int32_t fingerId)
{
    int32_t lowest = LowestFreeFingerId();
    if (lowest < 0 || lowest >= fingerId)
        return fingerId;
    m_UsedFingerIds |= 1u << lowest;
    m_UsedFingerIds &= ~(1u << fingerId);
    return lowest;
}

// Runs when a report arrives, not at a frame start. The frame test spares a touch whose end is
// still visible in the current frame, however old its timestamp.
void TouchTracker::ExpireStaleTouches(uint64_t frame, int64_t time)
{
    for (int32_t i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (slot.InUse() && slot.lastUpdateFrame < frame && IsEndPhase(slot.phase) && time - slot.timestamp > kStaleTouchMicroseconds)
            ExpireSlot(slot);
    }
}
