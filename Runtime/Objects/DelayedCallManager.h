#pragma once
// Runs native callbacks later: after a delay in seconds, optionally repeating, optionally not
// before the next frame, and only in the passes of the frame that their mode names. Every call
// belongs to an object (by instance id); when that object is gone at call time the call is
// dropped and its user data goes to its clean-up function instead, so user data always reaches
// its clean-up exactly once (also when the manager is cleared or destroyed).
// Threads: main thread only, no lock. Call functions may schedule and cancel: entries scheduled
// during a pass wait for the next pass, and erasing the entry a pass would visit next is safe. A
// call function may even destroy the manager: the running pass ends after that call.
#include <cstdint>
#include "Runtime/Objects/GameManager.h"

typedef int32_t (*DelayedCallFunction)(Object* object, void* userData);
typedef void (*CleanupUserDataFunction)(void* userData);
typedef bool (*CompareUserDataFunction)(void* callUserData, void* compareData);

// Mode bits: which clock the delay is measured on, and which passes run the call.
enum DelayedCallMode : int32_t
{
    DelayedCallFixedClock = 1,  // fixed-step clock; run by passes whose mask has 1
    DelayedCallFrameClock = 2,  // frame clock (with 1 too, the smaller clock); passes with 2
    DelayedCallEarlyPass = 4,   // run by passes whose mask has 4
    DelayedCallNextFrame = 8,   // not before the next frame
    DelayedCallEndOfFrame = 32, // run by passes whose mask has 32
    DelayedCallRunOnClear = 64, // clearing the manager still makes the call
};

// The game's clocks as the delayed calls measure them. The time manager lives above this layer:
// the frame driver hands its clocks over each time it moves them (the frame's time step, each
// fixed step and its end, the reset before the first scene). Until then every clock reads 0.
// Current time is the fixed-step time inside a fixed step, else the frame time.
struct GameTime
{
    double fixedTime = 0.0;
    double frameTime = 0.0;
    double currentTime = 0.0;
    int32_t frameCount = 0;
};
void SetGameTime(const GameTime& time);
const GameTime& GetGameTime();

class DelayedCallManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DelayedCallManager, GlobalGameManager)
public:
    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
    // Drops every entry without calling anything.
    ~DelayedCallManager() override;
    // Clears (so every clean-up runs), then leaves the manager slots.
    void MainThreadCleanup() override;

    // Runs the due entries whose mode shares a bit with the mask, in due-time order.
    virtual void Update(int32_t modeMask);

    // A delay that is not a finite number is refused with an error (the clean-up runs). A repeat
    // rate that is 0, negative or not a finite number makes a single call.
    void CallDelayed(DelayedCallFunction call, InstanceID object, void* userData, CleanupUserDataFunction cleanup, int32_t mode, float delay, float repeatRate);
    // Makes the run-on-clear calls whose objects are loaded, runs every clean-up and empties the
    // set, again for entries that those callbacks add, until it stays empty.
    void ClearAll();
    // Erases the object's entries with this call function (and, with a compare function, those it
    // answers true for); each erased entry's clean-up runs.
    void CancelCallDelayed(InstanceID object, DelayedCallFunction call, CompareUserDataFunction compare, void* compareData);
    void CancelCallDelayed2(InstanceID object, DelayedCallFunction callA, DelayedCallFunction callB);
    void CancelAllCallDelayed(InstanceID object);
    bool HasDelayedCall(InstanceID object, DelayedCallFunction call, CompareUserDataFunction compare, void* compareData) const;
    size_t GetCallCount() const;

private:
    struct Calls;
    template<class Predicate> void CancelWhere(Predicate matches);

    Calls* m_Calls;
    int32_t m_CallStamp = 0;
};

// The manager in its slot, or null before the global managers are loaded.
DelayedCallManager* GetDelayedCallManager();
// Schedules on the loaded manager; without one the call is refused and its clean-up runs.
void CallDelayed(DelayedCallFunction call, InstanceID object, void* userData, CleanupUserDataFunction cleanup, int32_t mode, float delay, float repeatRate);

// Destroys the object after `delay` seconds, in the first fixed-step or frame pass that is due,
// or when the manager is cleared before that.
void DestroyObjectDelayed(Object* object, float delay);
// The call function of delayed destruction: destroys the object at once and answers 0.
int32_t DelayedDestroyCallback(Object* object, void* userData);
