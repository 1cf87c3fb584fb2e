#include "Runtime/Objects/DelayedCallManager.h"
#include <cfloat>
#include <cmath>
#include <set>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"

IMPLEMENT_OBJECT_CLASS(DelayedCallManager, {.persistentTypeID = 98})

namespace
{
struct DelayedCall
{
    double dueTime;
    int32_t frame;          // -1, or the frame count before which the call must not run
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallFunction call;
    CleanupUserDataFunction cleanup;
    InstanceID object;
    int32_t mode;
    int32_t callStamp;      // the manager's stamp when scheduled: the running pass skips it
};

struct ByDueTime
{
    bool operator()(const DelayedCall& a, const DelayedCall& b) const { return a.dueTime < b.dueTime; }
};

// A multiset inserts after every equal element, so equal due times keep their scheduling order.
typedef std::multiset<DelayedCall, ByDueTime, stl_allocator<DelayedCall, kMemManager>> CallSet;

// Callbacks of clearing may schedule again; after this many rounds they get only their clean-up,
// and after twice as many the rest is dropped, so a call that always reschedules cannot hang
// shut-down.
const int kMaxClearRoundsWithCalls = 16;

GameTime s_GameTime;

double ClockOfMode(int32_t mode)
{
    if ((mode & (DelayedCallFixedClock | DelayedCallFrameClock)) == 0)
        return s_GameTime.currentTime;
    double clock = DBL_MAX;
    if (mode & DelayedCallFixedClock)
        clock = s_GameTime.fixedTime;
    if (mode & DelayedCallFrameClock)
        clock = std::fmin(clock, s_GameTime.frameTime);
    return clock;
}

bool IsRepeatRate(float rate)
{
    return std::isfinite(rate) && rate > 0.0f;
}
}

struct DelayedCallManager::Calls
{
    CallSet set;
    // The entry Update visits next; erasing it moves this on.
    CallSet::iterator next;
    // A call function may destroy the manager while passes run; the last pass to end frees this
    // record then, so that the passes never read freed memory.
    int runningPasses = 0;
    bool managerDestroyed = false;

    Calls() : next(set.end()) {}
    void Erase(CallSet::iterator it)
    {
        if (it == next)
            ++next;
        set.erase(it);
    }
};

void SetGameTime(const GameTime& time)
{
    s_GameTime = time;
}

const GameTime& GetGameTime()
{
    return s_GameTime;
}

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Calls(TOVAN_NEW(Calls, kMemManager)())
{
}

DelayedCallManager::~DelayedCallManager()
{
    if (m_Calls->runningPasses > 0)
    {
        m_Calls->set.clear();
        m_Calls->next = m_Calls->set.end();
        m_Calls->managerDestroyed = true;
        return;
    }
    TOVAN_DELETE(m_Calls, kMemManager);
}

void DelayedCallManager::MainThreadCleanup()
{
    ClearAll();
    Super::MainThreadCleanup();
}

size_t DelayedCallManager::GetCallCount() const
{
    return m_Calls->set.size();
}

void DelayedCallManager::CallDelayed(DelayedCallFunction call, InstanceID object, void* userData, CleanupUserDataFunction cleanup, int32_t mode, float delay, float repeatRate)
{
    // A NaN due time would break the set's ordering; an infinite one never comes.
    if (!std::isfinite(delay))
    {
        ErrorString("A delayed call was refused: its delay is not a finite number of seconds.");
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    DelayedCall entry;
    entry.dueTime = double(delay) + ClockOfMode(mode);
    entry.frame = (mode & DelayedCallNextFrame) ? s_GameTime.frameCount + 1 : -1;
    entry.repeat = IsRepeatRate(repeatRate);
    entry.repeatRate = entry.repeat ? repeatRate : 0.0f;
    entry.userData = userData;
    entry.call = call;
    entry.cleanup = cleanup;
    entry.object = object;
    entry.mode = mode;
    entry.callStamp = m_CallStamp;
    m_Calls->set.insert(entry);
}

void DelayedCallManager::Update(int32_t modeMask)
{
    double now = s_GameTime.currentTime;
    int32_t frame = s_GameTime.frameCount;
    const int32_t stamp = ++m_CallStamp;
    // From here on only locals are used: a call function may destroy this manager, which ends the
    // pass (its clear has already handed every entry to its clean-up).
    Calls* calls = m_Calls;
    ++calls->runningPasses;
    CallSet& set = calls->set;
    CallSet::iterator position = set.begin();
    while (position != set.end() && now >= position->dueTime)
    {
        calls->next = std::next(position);
        DelayedCall entry = *position;
        bool runsNow = (entry.mode & modeMask) != 0 && entry.callStamp != stamp && frame >= entry.frame;
        if (runsNow)
        {
            Object* object = FindObjectInIdMap(entry.object);
            if (object == nullptr)
            {
                calls->Erase(position);
                if (entry.cleanup != nullptr)
                    entry.cleanup(entry.userData);
            }
            else if (entry.repeat)
            {
                DelayedCall again = entry;
                again.dueTime += again.repeatRate;
                if (again.mode & DelayedCallNextFrame)
                    again.frame = frame + 1;
                // A rate too small to move a large due time would keep the entry due in this pass
                // for ever: it waits for the next pass instead.
                if (!(again.dueTime > entry.dueTime))
                    again.callStamp = stamp;
                set.insert(again);
                calls->Erase(position);
                entry.call(object, entry.userData);
            }
            else
            {
                calls->Erase(position);
                if (entry.call(object, entry.userData) == 1 && entry.cleanup != nullptr)
                    entry.cleanup(entry.userData);
            }
        }
        if (calls->managerDestroyed)
            break;
        position = calls->next;
    }
    --calls->runningPasses;
    if (calls->managerDestroyed)
    {
        if (calls->runningPasses == 0)
            TOVAN_DELETE(calls, kMemManager);
        return;
    }
    calls->next = set.end();
}

void DelayedCallManager::ClearAll()
{
    for (int round = 0; !m_Calls->set.empty(); ++round)
    {
        if (round == 2 * kMaxClearRoundsWithCalls)
        {
            ErrorString("Delayed calls kept scheduling new calls while the manager was cleared; the rest are dropped.");
            m_Calls->set.clear();
            break;
        }
        // Callbacks below schedule into the emptied set, which the next round takes.
        CallSet pending(std::move(m_Calls->set));
        m_Calls->set.clear();
        m_Calls->next = m_Calls->set.end();
        for (const DelayedCall& entry : pending)
        {
            if ((entry.mode & DelayedCallRunOnClear) && round < kMaxClearRoundsWithCalls)
                if (Object* object = FindObjectInIdMap(entry.object))
                    entry.call(object, entry.userData);
            if (entry.cleanup != nullptr)
                entry.cleanup(entry.userData);
        }
    }
    m_Calls->next = m_Calls->set.end();
}

template<class Predicate>
void DelayedCallManager::CancelWhere(Predicate matches)
{
    // Clean-ups run after the erasing, since they may change the set themselves.
    dynamic_array<DelayedCall> erased(kMemTempAlloc);
    CallSet& set = m_Calls->set;
    for (CallSet::iterator it = set.begin(); it != set.end();)
    {
        CallSet::iterator current = it++;
        if (!matches(*current))
            continue;
        erased.push_back(*current);
        m_Calls->Erase(current);
    }
    for (const DelayedCall& entry : erased)
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
}

void DelayedCallManager::CancelCallDelayed(InstanceID object, DelayedCallFunction call, CompareUserDataFunction compare, void* compareData)
{
    CancelWhere([&](const DelayedCall& e) {
        return e.object == object && e.call == call && (compare == nullptr || compare(e.userData, compareData));
    });
}

void DelayedCallManager::CancelCallDelayed2(InstanceID object, DelayedCallFunction callA, DelayedCallFunction callB)
{
    CancelWhere([&](const DelayedCall& e) { return e.object == object && (e.call == callA || e.call == callB); });
}

void DelayedCallManager::CancelAllCallDelayed(InstanceID object)
{
    CancelWhere([&](const DelayedCall& e) { return e.object == object; });
}

bool DelayedCallManager::HasDelayedCall(InstanceID object, DelayedCallFunction call, CompareUserDataFunction compare, void* compareData) const
{
    for (const DelayedCall& e : m_Calls->set)
        if (e.object == object && e.call == call && (compare == nullptr || compare(e.userData, compareData)))
            return true;
    return false;
}

// ---- Free functions ---------------------------------------------------------------------------

DelayedCallManager* GetDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetManagerFromContext(kDelayedCallManagerSlot));
}

void CallDelayed(DelayedCallFunction call, InstanceID object, void* userData, CleanupUserDataFunction cleanup, int32_t mode, float delay, float repeatRate)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    AssertMsg(manager != nullptr, "Delayed calls need the DelayedCallManager to be loaded");
    if (manager == nullptr)
    {
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    manager->CallDelayed(call, object, userData, cleanup, mode, delay, repeatRate);
}

int32_t DelayedDestroyCallback(Object* object, void*)
{
    DestroyObjectChecked(object, false);
    return 0;
}

void DestroyObjectDelayed(Object* object, float delay)
{
    InstanceID id = object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
    CallDelayed(&DelayedDestroyCallback, id, nullptr, nullptr,
                DelayedCallRunOnClear | DelayedCallFrameClock | DelayedCallFixedClock, delay, 0.0f);
}
