// The DSP clock, channel delays, END callbacks, stale handles and the channel limit.
#include "External/SoundKit/Tests/SoundKitTestSupport.h"

#include "External/SoundKit/KitInternal.h"

#include <cstdlib>
#include <limits>
#include <thread>

namespace
{
using namespace SoundKitTesting;

// Drives an offline SoundKit system that mixes on demand, 1024 frames a step, and checks the DSP
// clock, channel lifetimes, handle checks, byte-range locks, call tracing, memory callbacks and
// batched parameters. A typical channel test plays a short sound, calls Mix to carry the clock
// past its end, then calls update, where a natural end reaches the END callback. The callbacks are
// plain functions, so they report through file-level records and counters that a test resets
// before the ending it counts. Handles are then used again to see that the kit answers with an
// error once the object has gone.
struct EndRecord
{
    int calls = 0;
    std::thread::id thread;
    Channel* channel = nullptr;
};
// Shared by the tests that install RecordEnd, directly or through ReplayIntoOwnSlot. Counts carry
// over from one test to the next unless the record is cleared first.
EndRecord g_EndRecord;

// Leaves the record alone for other callback types, so the count is of END deliveries alone. The
// thread is kept to show that the callback runs on the caller of update, not on a mixing thread.
Result RecordEnd(Channel* channel, ChannelCallbackType type, void*, void*)
{
    if (type == CHANNEL_CALLBACKTYPE_END)
    {
        g_EndRecord.calls++;
        g_EndRecord.thread = std::this_thread::get_id();
        g_EndRecord.channel = channel;
    }
    return OK;
}

TEST(SoundKitClock, CountsMixedFrames)
{
    OfflineSystem offline;
    offline.Mix(10);
    // The high word starts at 1 so that the check for 0 proves it was written.
    unsigned int high = 1, low = 0;
    ASSERT_EQ(offline.system->getDSPClock(&high, &low), OK);
    EXPECT_EQ(high, 0u);
    // Ten steps of 1024 frames make 10240, which fits the low word, so the high word stays 0.
    EXPECT_EQ(low, 10240u);
}

TEST(SoundKitChannel, StartAndEndDelaysAreSampleExactAndEndRunsOnceInUpdate)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Constant(96000, 2, 0.5f), 2, 48000);
    Channel* channel = nullptr;
    // Started paused so that both delays and the callback are in place before the first frame can
    // be mixed.
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, true, &channel), OK);
    // The clock value is passed as a high and a low 32-bit word. The sound has 96000 frames, so
    // from clock 48000 it would run to 144000; the silence from 72000 on can therefore come only
    // from the END delay.
    ASSERT_EQ(channel->setDelay(DELAYTYPE_DSPCLOCK_START, 0, 48000), OK);
    ASSERT_EQ(channel->setDelay(DELAYTYPE_DSPCLOCK_END, 0, 72000), OK);
    ASSERT_EQ(channel->setCallback(RecordEnd), OK);
    ASSERT_EQ(channel->setPaused(false), OK);
    g_EndRecord = {};

    std::vector<float> out = offline.Mix(100);  // 102400 frames
    for (size_t frame = 0; frame < 102400; ++frame)
    {
        // The audible range is half open: frame 48000 is the first heard and frame 72000 is
        // already silent. Exact comparison works because 0.5 has an exact float form and the
        // channel plays at its default level.
        float expected = frame >= 48000 && frame < 72000 ? 0.5f : 0.0f;
        ASSERT_EQ(out[2 * frame], expected) << "frame " << frame;
        ASSERT_EQ(out[2 * frame + 1], expected) << "frame " << frame;
    }
    EXPECT_EQ(g_EndRecord.calls, 0) << "END waits for the next update";
    ASSERT_EQ(offline.system->update(), OK);
    EXPECT_EQ(g_EndRecord.calls, 1);
    EXPECT_EQ(g_EndRecord.thread, std::this_thread::get_id());
    // The callback received the same handle that playSound returned. Only the pointer values are
    // compared, as the handle no longer resolves after the update.
    EXPECT_EQ(g_EndRecord.channel, channel);
    ASSERT_EQ(offline.system->update(), OK);
    EXPECT_EQ(g_EndRecord.calls, 1);
    bool playing = true;
    // An ended channel is reported through the handle error, not through OK with playing set to
    // false, so callers must treat this result as "finished".
    EXPECT_EQ(channel->isPlaying(&playing), ERR_INVALID_HANDLE);
}

// An update with no channel in any slot skips its walks: channels played after others ended,
// after an update with nothing playing, or into an occupied slot, still get their END.
TEST(SoundKitChannel, EndRunsForEveryChannelWhileSlotsAreFreedAndReused)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Constant(100, 1, 0.1f), 1, 48000);
    g_EndRecord = {};
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE(round);
        // Nothing is playing at the start of a round, so this update takes the path that skips the
        // walks. The channels played next must still be noticed by the later update.
        ASSERT_EQ(offline.system->update(), OK);
        Channel* first = nullptr;
        ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &first), OK);
        ASSERT_EQ(first->setCallback(RecordEnd), OK);
        Channel* replacing = nullptr;
        // Slot 0 is where the free-slot search has just put the first channel; the END count below
        // would be one short if it had gone elsewhere.
        ASSERT_EQ(offline.system->playSound(ChannelIndex(0), sound, false, &replacing), OK);
        // Two ENDs come from each finished round and one from the replacement just made: in round
        // 2 that is 2 + 1 = 3.
        EXPECT_EQ(g_EndRecord.calls, 2 * round - 1) << "the channel in the taken slot ends at once";
        ASSERT_EQ(replacing->setCallback(RecordEnd), OK);
        // One step of 1024 frames outlasts the 100-frame sound, so the replacing channel has ended
        // by the next update.
        offline.Mix(1);
        ASSERT_EQ(offline.system->update(), OK);
        EXPECT_EQ(g_EndRecord.calls, 2 * round);
        EXPECT_EQ(g_EndRecord.channel, replacing);
    }
}

// The slots the system counts as holding a channel, which decide whether an update walks them.
size_t CountedSlots(System* system)
{
    using namespace SoundKit::Internal;
    // The public pointer is a handle, so it is resolved with its kind before the cast to the
    // internal record. The system must still be a live handle; a closed one still is, as the test
    // below reads the count after close.
    return static_cast<SystemImpl*>(ResolveHandle(system, Kind::System))->liveChannelCount;
}

// Input and tally of ReplayIntoOwnSlot. Each attempt takes one from left and adds one to either
// replays or refused, so a budget of 2 allows two attempts whatever their outcome.
struct Replay
{
    System* system = nullptr;
    Sound* sound = nullptr;
    int left = 0;
    int replays = 0;
    int refused = 0;
};
// Must be filled before a channel carrying ReplayIntoOwnSlot can end, since the callback plays
// through these pointers. They belong to the running test's system.
Replay g_Replay;

// Plays the sound again into the ending channel's own slot, while replays are left; a play the
// kit refuses is counted.
Result ReplayIntoOwnSlot(Channel* channel, ChannelCallbackType type, void* a, void* b)
{
    // Recorded before the budget is looked at, so the last END, which replays nothing, is counted
    // too.
    RecordEnd(channel, type, a, b);
    if (type != CHANNEL_CALLBACKTYPE_END || g_Replay.left == 0)
        return OK;
    // Spent before playSound, because the new channel may itself be replaced and enter this
    // callback again; that nested call must see the reduced budget.
    --g_Replay.left;
    int index = -1;
    // Works because the ending channel's handle still resolves while its END callback runs.
    EXPECT_EQ(channel->getIndex(&index), OK);
    Channel* next = nullptr;
    if (g_Replay.system->playSound(ChannelIndex(index), g_Replay.sound, false, &next) != OK)
    {
        ++g_Replay.refused;
        return OK;
    }
    ++g_Replay.replays;
    // A new channel starts without this callback, so it has to be set again for the chain to go on
    // at the next end.
    EXPECT_EQ(next->setCallback(ReplayIntoOwnSlot), OK);
    return OK;
}

// An END callback that plays into the slot of the channel that is ending, whether that channel
// ended in an update, was stopped or was replaced, leaves the count exact: once the last sound
// ends, an update finds no slot held and skips its walks again, also after a close and init.
TEST(SoundKitChannel, EndCallbacksPlayingIntoTheirOwnSlotKeepTheSlotCountExact)
{
    enum class Ending { InUpdate, Stopped, Replaced };
    struct Case
    {
        // Stopped and replaced channels deliver END inside the stop or playSound call, while
        // InUpdate needs a mix and an update first.
        Ending ending;
        int endsAtOnce;  // replacing ends the replay as well, whose own replay is refused
        int endsInAll;
    };
    // With two replays allowed, InUpdate and Stopped give one END at once and two from the
    // replays, 3 in all. For Replaced, the first channel's END replays, the outer play then ends
    // that replay, whose own attempt is refused, and the replacing channel ends later: 2 at once,
    // 3 in all.
    for (const Case& test : {Case{Ending::InUpdate, 1, 3}, Case{Ending::Stopped, 1, 3}, Case{Ending::Replaced, 2, 3}})
    {
        const Ending ending = test.ending;
        SCOPED_TRACE(int(ending));
        OfflineSystem offline;
        Sound* sound = offline.MakeSound(Constant(100, 1, 0.1f), 1, 48000);
        g_Replay = {offline.system, sound, 2};
        g_EndRecord = {};
        Channel* first = nullptr;
        ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &first), OK);
        ASSERT_EQ(first->setCallback(ReplayIntoOwnSlot), OK);
        if (ending == Ending::InUpdate)
        {
            offline.Mix(1);
            ASSERT_EQ(offline.system->update(), OK);
        }
        else if (ending == Ending::Stopped)
            ASSERT_EQ(first->stop(), OK);
        else
        {
            Channel* replacing = nullptr;
            ASSERT_EQ(offline.system->playSound(ChannelIndex(0), sound, false, &replacing), OK);
            // The replacing channel only records, so the chain stops with it.
            ASSERT_EQ(replacing->setCallback(RecordEnd), OK);
        }
        EXPECT_EQ(g_EndRecord.calls, test.endsAtOnce);
        int playing = -1;
        ASSERT_EQ(offline.system->getChannelsPlaying(&playing), OK);
        EXPECT_EQ(playing, 1);
        // The internal count is compared with the public playing count at the same moment. A count
        // too high would keep updates walking empty slots, and one too low could hide a channel
        // that still owes an END.
        EXPECT_EQ(CountedSlots(offline.system), 1u);

        // Each channel ends in the next update; a replay's channel ends in the one after.
        for (int update = 0; update < 3; ++update)
        {
            offline.Mix(1);
            ASSERT_EQ(offline.system->update(), OK);
        }
        EXPECT_EQ(g_EndRecord.calls, test.endsInAll);
        ASSERT_EQ(offline.system->getChannelsPlaying(&playing), OK);
        EXPECT_EQ(playing, 0);
        EXPECT_EQ(CountedSlots(offline.system), 0u);

        // Leaves a channel playing across close, so the count has to be cleared by close itself
        // and not by a natural end.
        ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &first), OK);
        ASSERT_EQ(offline.system->close(), OK);
        EXPECT_EQ(CountedSlots(offline.system), 0u);
        ASSERT_EQ(offline.system->init(32, 0, nullptr), OK);
        EXPECT_EQ(CountedSlots(offline.system), 0u);
    }
}

TEST(SoundKitChannel, StopDeliversEndAtOnceAndTheHandleGoesStale)
{
    OfflineSystem offline;
    // Looping means the sound has no natural end, so the END seen here can come only from stop.
    Sound* sound = offline.MakeSound(Constant(4800, 1, 1.0f), 1, 48000, MODE_LOOP_NORMAL);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    ASSERT_EQ(channel->setCallback(RecordEnd), OK);
    // stop delivers END before it returns, so the record has to be cleared before that call.
    g_EndRecord = {};
    ASSERT_EQ(channel->stop(), OK);
    EXPECT_EQ(g_EndRecord.calls, 1);
    EXPECT_EQ(channel->setVolume(0.5f), ERR_INVALID_HANDLE);
    EXPECT_EQ(channel->stop(), ERR_INVALID_HANDLE);
    // The channel has already had its END, so the update must not deliver a second one.
    offline.system->update();
    EXPECT_EQ(g_EndRecord.calls, 1);

    // A new channel in the same slot does not revive the old handle.
    Channel* next = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &next), OK);
    // The handle value differs although the slot is free again, which is how a stale pointer can
    // be told from the channel now in its place.
    EXPECT_NE(next, channel);
    EXPECT_EQ(channel->setPaused(true), ERR_INVALID_HANDLE);
    EXPECT_EQ(next->setPaused(true), OK);
}

// A callback that always plays into its own slot would replace itself for ever when its slot is
// played into.
TEST(SoundKitChannel, AnEndCallbackPlaysIntoItsOwnSlotAtMostOnceAMixStep)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Constant(1024, 1, 0.25f), 1, 48000);
    // A budget of 1000 is far above the replays expected, so it is the kit's refusal that ends the
    // recursion and not an empty budget.
    g_Replay = {offline.system, sound, 1000};
    g_EndRecord = {};
    const ChannelIndex slot = ChannelIndex(3);
    Channel* first = nullptr;
    ASSERT_EQ(offline.system->playSound(slot, sound, false, &first), OK);
    ASSERT_EQ(first->setCallback(ReplayIntoOwnSlot), OK);

    // Replacing the channel runs its callback, which plays into the slot again; that channel is
    // replaced too, and its callback's play is refused in the same step.
    Channel* replacing = nullptr;
    ASSERT_EQ(offline.system->playSound(slot, sound, false, &replacing), OK);
    // One END is from the first channel and one from its replay. The first play attempt succeeded
    // and the nested one was refused, which lets the outer playSound finish and own the slot.
    EXPECT_EQ(g_EndRecord.calls, 2);
    EXPECT_EQ(g_Replay.replays, 1);
    EXPECT_EQ(g_Replay.refused, 1);
    ASSERT_EQ(replacing->setCallback(ReplayIntoOwnSlot), OK);

    // A natural end replays once in each later mix step.
    for (int step = 1; step <= 3; ++step)
    {
        // The sound fills exactly one 1024-frame step, so two steps carry the clock past its end.
        offline.Mix(2);
        ASSERT_EQ(offline.system->update(), OK);
        EXPECT_EQ(g_EndRecord.calls, 2 + step);
        EXPECT_EQ(g_Replay.replays, 1 + step);
        // The refusal count stays at 1, so the limit is lifted again by later mixing and is not a
        // lasting ban on the slot.
        EXPECT_EQ(g_Replay.refused, 1);
    }
}

TEST(SoundKitChannel, PlayingBeyondTheChannelCountAnswersNoFreeChannel)
{
    // A system of four channels. Nothing is mixed or updated during the loop, so none of the four
    // can end and give its slot back.
    OfflineSystem offline(4);
    Sound* sound = offline.MakeSound(Constant(480, 1, 0.1f), 1, 48000);
    Channel* channel = nullptr;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    // A request for a free slot fails when all are taken; it does not end a playing channel,
    // unlike a play into a named slot.
    EXPECT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), ERR_CHANNEL_ALLOC);
}

TEST(SoundKitObjects, ReleasedObjectsAnswerInvalidHandle)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Constant(480, 1, 0.1f), 1, 48000);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    ASSERT_EQ(sound->release(), OK);
    unsigned int length = 0;
    EXPECT_EQ(sound->getLength(&length, TIMEUNIT_PCM), ERR_INVALID_HANDLE);
    EXPECT_EQ(channel->setPaused(false), ERR_INVALID_HANDLE) << "a sound's channels stop with it";

    ChannelGroup* group = nullptr;
    ASSERT_EQ(offline.system->createChannelGroup("g", &group), OK);
    ASSERT_EQ(group->release(), OK);
    EXPECT_EQ(group->setVolume(1.0f), ERR_INVALID_HANDLE);

    // A zeroed description with no callbacks is enough to create a unit, as only its handle
    // matters here.
    DSPDescription description{};
    DSP* dsp = nullptr;
    ASSERT_EQ(offline.system->createDSP(&description, &dsp), OK);
    ASSERT_EQ(dsp->release(), OK);
    EXPECT_EQ(dsp->setBypass(true), ERR_INVALID_HANDLE);
    // A pointer that the kit did not hand out is answered with an error, so a handle has to be
    // looked up before anything is read through it.
    EXPECT_EQ(reinterpret_cast<Channel*>(uintptr_t(0x1230))->stop(), ERR_INVALID_HANDLE);
}

TEST(SoundKitSound, LockChecksTheRangeAgainstTheSound)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Constant(100, 1, 0.1f), 1, 48000);
    void* data = nullptr;
    unsigned int length = 0;
    struct Case
    {
        // Offsets and lengths are in bytes: 100 mono float frames take 400. So 396 + 4 just fits,
        // 396 + 8 ends at 404, and 0xfffffff0 + 0x20 would wrap to 0x10 and look valid in 32-bit
        // arithmetic.
        unsigned int offset, length;
        Result expected;
    } cases[] = {
        {0, 400, OK},
        {396, 4, OK},
        {396, 8, ERR_INVALID_PARAM},
        {400, 1, ERR_INVALID_PARAM},
        {0xfffffff0u, 0x20, ERR_INVALID_PARAM},  // the end wraps around 32 bits
        {0, 0, ERR_INVALID_PARAM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sound->lock(c.offset, c.length, &data, nullptr, &length, nullptr), c.expected) << c.offset << "+" << c.length;
}

// A range past the end of a looping sound goes on from its start.
TEST(SoundKitSound, LockWrapsARangePastTheEndIntoASecondRegion)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Constant(5, 1, 0.1f), 1, 48000);
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0, secondLength = 0;
    // Five mono floats are 20 bytes. From byte 12, 8 bytes are left before the end, and the other
    // 8 of the 16 asked for come from the start.
    ASSERT_EQ(sound->lock(12, 16, &first, &second, &firstLength, &secondLength), OK);
    void* start = nullptr;
    unsigned int whole = 0;
    // A lock from offset 0 gives the base address against which both regions are checked.
    ASSERT_EQ(sound->lock(0, 20, &start, nullptr, &whole, nullptr), OK);
    EXPECT_EQ(first, static_cast<char*>(start) + 12);
    EXPECT_EQ(firstLength, 8u);
    EXPECT_EQ(second, start);
    EXPECT_EQ(secondLength, 8u);
    // 24 bytes exceed the whole sound, so even two regions are refused; wrapping may not cover a
    // byte twice.
    EXPECT_EQ(sound->lock(0, 24, &first, &second, &firstLength, &secondLength), ERR_INVALID_PARAM);
}

struct TraceLog
{
    int calls = 0;
    int faults = 0;
};

// The context is the TraceLog given to SetTraceSink. Other calls are passed over by name, compared
// as text and not by pointer.
void CountTrace(void* context, const char* call, const char*, Result result)
{
    TraceLog* log = static_cast<TraceLog*>(context);
    if (std::string(call) == "System::update")
    {
        log->calls++;
        if (result != OK)
            log->faults++;
    }
}

TEST(SoundKitTrace, RecordsCallsAndInjectsFaults)
{
    OfflineSystem offline;
    TraceLog log;
    // The sink holds the address of a local, so it is taken out again before this test returns and
    // before the system is released.
    SetTraceSink(CountTrace, &log);
    // The last argument limits the fault to one call, which is why the second update succeeds.
    InjectFault("System::update", ERR_MEMORY, 1);
    EXPECT_EQ(offline.system->update(), ERR_MEMORY);
    EXPECT_EQ(offline.system->update(), OK);
    SetTraceSink(nullptr, nullptr);
    ClearFaults();
    // The call that was made to fail is traced as well, with the injected result: two calls, one
    // of them a fault.
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(log.faults, 1);
}
}

namespace
{
int g_ReentrantEnds = 0;
// Counts before stopping, so an END delivered again from within stop would show as a second call.
Result StopFromInsideEnd(Channel* channel, ChannelCallbackType, void*, void*)
{
    ++g_ReentrantEnds;
    EXPECT_EQ(channel->stop(), OK) << "the channel is still valid inside its END callback";
    return OK;
}

TEST(SoundKitChannel, StopInsideTheEndCallbackEndsTheChannelOnce)
{
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Constant(100, 1, 0.1f), 1, 48000);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    ASSERT_EQ(channel->setCallback(StopFromInsideEnd), OK);
    g_ReentrantEnds = 0;
    offline.Mix(1);
    ASSERT_EQ(offline.system->update(), OK);
    EXPECT_EQ(g_ReentrantEnds, 1);
    // The handle goes stale once the callback has returned, though stop was accepted inside it.
    EXPECT_EQ(channel->stop(), ERR_INVALID_HANDLE);
}
}

namespace
{
int g_Allocations = 0;
int g_Frees = 0;
void* CountingAlloc(unsigned int size, unsigned int) { ++g_Allocations; return std::malloc(size); }
// A null pointer makes realloc allocate, so it counts as a new block. Resizing a live block leaves
// the balance alone, as it is still freed once.
void* CountingRealloc(void* pointer, unsigned int size, unsigned int)
{
    if (!pointer)
        ++g_Allocations;
    return std::realloc(pointer, size);
}
// Freeing null does nothing and is not counted, otherwise frees could exceed allocations.
void CountingFree(void* pointer, unsigned int)
{
    if (pointer)
        ++g_Frees;
    std::free(pointer);
}

TEST(SoundKitMemory, EveryRecordComesFromTheGivenCallbacks)
{
    g_Allocations = g_Frees = 0;
    ASSERT_EQ(Memory_Initialize(nullptr, 0, CountingAlloc, CountingRealloc, CountingFree, MEMORY_ALL), OK);
    {
        // The inner scope ends the system before the default callbacks are restored; that call is
        // refused while objects live, and the blocks must go back through the callbacks that
        // supplied them.
        OfflineSystem offline;
        // Not released by the test, so the balanced count also shows that the system's release
        // frees its sounds.
        offline.MakeSound(Constant(4800, 2, 0.5f), 2, 48000);
        EXPECT_EQ(Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, MEMORY_ALL), ERR_INVALID_PARAM)
            << "not while objects live";
        offline.Mix(2);
    }
    ASSERT_EQ(Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, MEMORY_ALL), OK);
    // Without a lower bound, callbacks that were never used would pass the equality with 0 on both
    // sides.
    EXPECT_GT(g_Allocations, 10);
    EXPECT_EQ(g_Allocations, g_Frees);
}
}

namespace
{
struct ChannelView
{
    float volume, frequency, pan;
    bool mute;
};

ChannelView View(Channel* channel)
{
    // Zeroed first, so a getter that fails leaves a defined value to compare.
    ChannelView view{};
    channel->getVolume(&view.volume);
    channel->getFrequency(&view.frequency);
    channel->getPan(&view.pan);
    channel->getMute(&view.mute);
    return view;
}
} // namespace

// The batched call hears exactly what the single setters hear: the same clamps, the same
// refusals, and a refused field leaves the others applied.
TEST(SoundKitChannel, SetParametersAppliesEachFieldAsItsSetter)
{
    using P = ChannelParameters;
    struct Case
    {
        const char* name;
        P parameters;
        Result result;
        unsigned int applied;
        ChannelView expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Volume 2000 is held to 1000 and pan -3 to -1, while 22050 is within range and passes
    // unchanged.
    P clamps{};
    clamps.set = P::VOLUME | P::PAN | P::FREQUENCY | P::MUTE;
    clamps.volume = 2000.0f;
    clamps.pan = -3.0f;
    clamps.frequency = 22050.0f;
    clamps.mute = true;
    // Only volume and frequency are spoiled. Pan and mute must still apply, so the call returns an
    // error and yet changes the channel; callers have to read the applied bits.
    P refused = clamps;
    refused.volume = nan;
    refused.frequency = -1.0f;
    // The values stay in the structure but no bit selects them, so the channel must keep its
    // defaults.
    P unset = clamps;
    unset.set = 0;
    const Case cases[] = {
        {"clamped like the setters", clamps, OK, P::VOLUME | P::PAN | P::FREQUENCY | P::MUTE, {1000.0f, 22050.0f, -1.0f, true}},
        {"a NaN volume and a negative frequency refused, the rest applied", refused, ERR_INVALID_FLOAT, P::PAN | P::MUTE,
            {1.0f, 48000.0f, -1.0f, true}},
        {"nothing set changes nothing", unset, OK, 0u, {1.0f, 48000.0f, 0.0f, false}},
    };
    for (const Case& c : cases)
    {
        OfflineSystem offline;
        Sound* sound = offline.MakeSound(Constant(4800, 1, 0.5f), 1, 48000);
        Channel* channel = nullptr;
        ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, true, &channel), OK);
        // Both outputs start at values no case expects, so one left unwritten is caught.
        unsigned int applied = ~0u;
        bool isVirtual = true;
        EXPECT_EQ(channel->setParameters(&c.parameters, &applied, &isVirtual), c.result) << c.name;
        EXPECT_EQ(applied, c.applied) << c.name;
        EXPECT_FALSE(isVirtual) << c.name;
        const ChannelView view = View(channel);
        EXPECT_EQ(view.volume, c.expected.volume) << c.name;
        EXPECT_EQ(view.frequency, c.expected.frequency) << c.name;
        EXPECT_EQ(view.pan, c.expected.pan) << c.name;
        EXPECT_EQ(view.mute, c.expected.mute) << c.name;
    }
}

TEST(SoundKitChannel, SetParametersRefusesPositionAndVelocityTogetherAndKeepsOtherReverbSends)
{
    using P = ChannelParameters;
    OfflineSystem offline;
    Sound* sound = offline.MakeSound(Constant(4800, 1, 0.5f), 1, 48000);
    Channel* channel = nullptr;
    ASSERT_EQ(offline.system->playSound(CHANNEL_FREE, sound, true, &channel), OK);
    ReverbChannelProperties sends{-100, -200, 0, nullptr};
    ASSERT_EQ(channel->setReverbProperties(&sends), OK);
    P parameters{};
    // Of these four fields only the reverb room is acceptable: the infinite velocity takes the
    // valid position down with it, and a minimum distance of 5 above a maximum of 2 is refused.
    parameters.set = P::POSITION | P::VELOCITY | P::REVERB_ROOM | P::MINMAX_DISTANCE;
    parameters.position = {1.0f, 2.0f, 3.0f};
    parameters.velocity = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    parameters.reverbRoom = -5000;
    parameters.minDistance = 5.0f;
    parameters.maxDistance = 2.0f;
    unsigned int applied = 0;
    EXPECT_EQ(channel->setParameters(&parameters, &applied, nullptr), ERR_INVALID_FLOAT);
    EXPECT_EQ(applied, unsigned(P::REVERB_ROOM));
    ReverbChannelProperties read{};
    ASSERT_EQ(channel->getReverbProperties(&read), OK);
    // Setting the room alone replaces -200 with -5000 and keeps the direct send at -100, so the
    // other sends are not reset to defaults.
    EXPECT_EQ(read.direct, -100);
    EXPECT_EQ(read.room, -5000);
    EXPECT_EQ(channel->setParameters(nullptr, &applied, nullptr), ERR_INVALID_PARAM);
}
