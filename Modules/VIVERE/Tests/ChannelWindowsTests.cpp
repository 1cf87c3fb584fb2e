/*
 * Drives the receive windows of the channels and the windows of sent messages directly, with no
 * host or socket. The fixture makes the messages and hands the windows callbacks that record what
 * was delivered, assembled or released. Each test feeds ids out of order, twice or too far ahead,
 * then checks the outcome, the window's base and which messages the window gave back. A message
 * that a window refuses stays with the caller, so it does not turn up among the released ones.
 */
#include "Modules/VIVERE/ChannelWindows.h"
#include "Modules/VIVERE/SentMessageWindows.h"
#include <gtest/gtest.h>
#include <deque>
#include <vector>

namespace
{
// Messages made for a test and what the windows did with them.
class ChannelFixture : public ::testing::Test
{
protected:
    TransportEvent* Message(uint8_t tag)
    {
        // A deque does not move its elements when it grows at the end, so the pointers handed out
        // stay valid for the whole test.
        TransportEvent& event = m_Events.emplace_back();
        event = {};
        // The tag travels in the length field, which is what Deliver records; a test can then
        // compare plain numbers.
        event.length = tag;
        return &event;
    }
    TransportEvent* Fragment(uint8_t id, uint8_t index, uint8_t count, uint16_t length = 10)
    {
        TransportEvent* event = Message(0);
        event->messageId = id;
        event->fragmentIndex = index;
        event->fragmentCount = count;
        event->length = length;
        return event;
    }
    // The callbacks capture nothing: the fixture travels as the self pointer and is cast back
    // inside.
    MessageCallback Deliver() { return {[](void* self, TransportEvent* m) { static_cast<ChannelFixture*>(self)->delivered.push_back(m->length); }, this}; }
    MessageCallback Release() { return {[](void* self, TransportEvent* m) { static_cast<ChannelFixture*>(self)->released.push_back(m); }, this}; }
    AssemblyCallback Complete()
    {
        return {[](void* self, FragmentAssembly& assembly) {
                    std::vector<uint8_t> order;
                    // Walks the indices in order and writes 255 for a fragment that is absent, so
                    // a gap would show in the comparison. The id is read from fragment 0, which
                    // therefore has to be present.
                    for (uint32_t i = 0; i < assembly.expected; ++i)
                        order.push_back(assembly.Get(i) != nullptr ? assembly.Get(i)->fragmentIndex : 255);
                    static_cast<ChannelFixture*>(self)->assembled.push_back({assembly.fragments[0]->messageId, order, assembly.totalLength});
                },
                this};
    }

    struct Assembled
    {
        uint8_t id;
        std::vector<uint8_t> indices;
        uint32_t totalLength;
    };
    std::vector<uint16_t> delivered;
    std::vector<TransportEvent*> released;
    std::vector<Assembled> assembled;
    // Scratch space passed to each fragment call and reused by the next, which is why Complete
    // copies what it needs into Assembled.
    FragmentAssembly assembly;

private:
    std::deque<TransportEvent> m_Events;
};

TEST_F(ChannelFixture, ReliableSequencedRingHoldsEarlyMessages)
{
    SequencedRing ring;
    CreateSequencedRing(ring, ChannelWindowSize(32));
    // The ring gets two places more than the 32 asked for; the channel of 64 further down gets 66.
    EXPECT_EQ(ring.size, 34);
    // The ring expects 1 first, so 2 is held; the arrival of 1 then delivers both in one call.
    EXPECT_TRUE(AcceptSequencedMessage(ring, 2, Message(2), Deliver()));
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(AcceptSequencedMessage(ring, 1, Message(1), Deliver()));
    EXPECT_EQ(delivered, (std::vector<uint16_t>{1, 2}));
    // With 1 and 2 delivered, next is 3, and 3 + 34 = 37 lies just past the ring's 34 places.
    EXPECT_FALSE(AcceptSequencedMessage(ring, uint8_t(ring.next + 34), Message(9), Deliver()));
    EXPECT_TRUE(AcceptSequencedMessage(ring, 5, Message(5), Deliver()));
    EXPECT_FALSE(AcceptSequencedMessage(ring, 5, Message(5), Deliver()));  // duplicate
    ResetSequencedRing(ring, Release());
    // Only the first copy of 5 is held, waiting for 3 and 4. Messages already delivered or refused
    // do not belong to the ring and are not released.
    EXPECT_EQ(released.size(), 1u);
    EXPECT_EQ(ring.next, 1);
    DestroySequencedRing(ring);
}

TEST(ChannelWindows, UnreliableSequenceAndStateUpdate)
{
    uint8_t last = 3;
    // An accepted id is written back to last, so 3 is compared with 5 in the third call.
    EXPECT_TRUE(AcceptUnreliableSequence(last, 4));
    EXPECT_TRUE(AcceptUnreliableSequence(last, 5));
    EXPECT_FALSE(AcceptUnreliableSequence(last, 3));
    last = 200;
    // Counted modulo 256, 2 is 58 steps ahead of 200, less than half the range.
    EXPECT_TRUE(AcceptUnreliableSequence(last, 2));  // 2 is newer than 200 across the wrap

    // Three updates before the game reads: one event, the third message waiting.
    TransportEvent messages[3] = {};
    std::atomic<TransportEvent*> pending{nullptr};
    uint8_t sequence = 0;
    TransportEvent* older = nullptr;
    // An empty pending slot means the game has no event yet, so the caller must raise one. While a
    // message still waits there, a newer one takes its place and the displaced one comes back
    // through older.
    EXPECT_EQ(AcceptStateUpdate(sequence, pending, 1, &messages[0], &older), StateUpdateOutcome::kNeedsEvent);
    EXPECT_EQ(AcceptStateUpdate(sequence, pending, 2, &messages[1], &older), StateUpdateOutcome::kReplaced);
    EXPECT_EQ(older, &messages[0]);
    EXPECT_EQ(AcceptStateUpdate(sequence, pending, 3, &messages[2], &older), StateUpdateOutcome::kReplaced);
    // A repeated sequence number is dropped before the slot is touched, so the third message stays
    // pending.
    EXPECT_EQ(AcceptStateUpdate(sequence, pending, 3, &messages[0], &older), StateUpdateOutcome::kDropped);
    EXPECT_EQ(pending.load(), &messages[2]);
}

TEST_F(ChannelFixture, UnorderedFragmentsAssembleInIndexOrder)
{
    FragmentWindow window;
    CreateFragmentWindow(window, 32);
    // The last fragment comes first: completion depends on having all three, not on seeing the
    // highest index.
    for (uint8_t index : {2, 0})
        EXPECT_EQ(AddUnorderedFragment(window, Fragment(1, index, 3), assembly, Complete()), FragmentOutcome::kAdded);
    EXPECT_TRUE(assembled.empty());
    EXPECT_EQ(AddUnorderedFragment(window, Fragment(1, 1, 3), assembly, Complete()), FragmentOutcome::kAdded);
    ASSERT_EQ(assembled.size(), 1u);
    EXPECT_EQ(assembled[0].indices, (std::vector<uint8_t>{0, 1, 2}));
    // Three fragments of the default length 10.
    EXPECT_EQ(assembled[0].totalLength, 30u);
    // The oldest message stays delivered until a later one completes; then the window passes it.
    EXPECT_EQ(window.base, 1);
    EXPECT_EQ(AddUnorderedFragment(window, Fragment(2, 0, 1), assembly, Complete()), FragmentOutcome::kAdded);
    EXPECT_EQ(window.base, 2);
    ResetFragmentWindow(window, Release());
    DestroyFragmentWindow(window);
}

TEST_F(ChannelFixture, FragmentsNoPeerSendsAreMalformed)
{
    FragmentWindow window;
    CreateFragmentWindow(window, 32);
    struct Case { uint8_t index, count; };
    // The last two cases have an index not below their count. The first two do have one below it
    // and are still malformed, so the values themselves are bounded too.
    for (const Case& c : {Case{200, 255}, Case{128, 200}, Case{0, 0}, Case{3, 3}})
    {
        EXPECT_EQ(AddUnorderedFragment(window, Fragment(1, c.index, c.count), assembly, Complete()), FragmentOutcome::kMalformed)
            << int(c.index) << "/" << int(c.count);
        EXPECT_EQ(AddSequencedFragment(window, Fragment(1, c.index, c.count), assembly, Complete()), FragmentOutcome::kMalformed);
    }
    // The malformed fragments left no trace: id 1 can still start as a message of three. From then
    // on its count is settled, and a fragment that claims four contradicts it.
    EXPECT_EQ(AddUnorderedFragment(window, Fragment(1, 0, 3), assembly, Complete()), FragmentOutcome::kAdded);
    EXPECT_EQ(AddUnorderedFragment(window, Fragment(1, 1, 4), assembly, Complete()), FragmentOutcome::kMalformed);
    // A second copy of one index cannot complete a message that still misses another.
    EXPECT_EQ(AddUnorderedFragment(window, Fragment(1, 0, 3), assembly, Complete()), FragmentOutcome::kRefused);
    EXPECT_EQ(AddUnorderedFragment(window, Fragment(1, 1, 3), assembly, Complete()), FragmentOutcome::kAdded);
    EXPECT_TRUE(assembled.empty());
    EXPECT_EQ(AddUnorderedFragment(window, Fragment(40, 0, 1), assembly, Complete()), FragmentOutcome::kRefused);  // beyond
    ResetFragmentWindow(window, Release());
    // The window holds fragments 0 and 1 of id 1; the refused copy and the malformed ones are not
    // its to release.
    EXPECT_EQ(released.size(), 2u);
    DestroyFragmentWindow(window);
}

TEST_F(ChannelFixture, SequencedFragmentsLeaveInIdOrder)
{
    FragmentWindow window;
    CreateFragmentWindow(window, 32);
    // Complete in itself, yet id 2 has to wait for id 1.
    EXPECT_EQ(AddSequencedFragment(window, Fragment(2, 0, 1), assembly, Complete()), FragmentOutcome::kAdded);
    EXPECT_TRUE(assembled.empty());
    EXPECT_EQ(AddSequencedFragment(window, Fragment(1, 1, 2), assembly, Complete()), FragmentOutcome::kAdded);
    // A count that contradicts the first fragment is refused here, where the unordered variant
    // calls it malformed.
    EXPECT_EQ(AddSequencedFragment(window, Fragment(1, 0, 1), assembly, Complete()), FragmentOutcome::kRefused);
    EXPECT_EQ(AddSequencedFragment(window, Fragment(1, 0, 2), assembly, Complete()), FragmentOutcome::kAdded);
    ASSERT_EQ(assembled.size(), 2u);
    EXPECT_EQ(assembled[0].id, 1);
    EXPECT_EQ(assembled[1].id, 2);
    // The base passes both messages at once, while the unordered window keeps its base on the last
    // one delivered.
    EXPECT_EQ(window.base, 3);
    DestroyFragmentWindow(window);
}

TEST_F(ChannelFixture, WindowCheckDropsOlderAndMovesUpToNewer)
{
    FragmentWindow window;
    CreateFragmentWindow(window, 32);
    AddUnorderedFragment(window, Fragment(1, 0, 2), assembly, Complete());
    // Id 5 lies inside the window and moves nothing; 40 lies beyond it and becomes the new base,
    // which pushes the unfinished id 1 out.
    EXPECT_TRUE(CheckFragmentWindow(window, 5, kProtocolCurrent, Release()));
    EXPECT_TRUE(CheckFragmentWindow(window, 40, kProtocolCurrent, Release()));
    EXPECT_EQ(window.base, 40);
    EXPECT_EQ(released.size(), 1u);  // the half message of id 1
    EXPECT_FALSE(CheckFragmentWindow(window, 39, kProtocolCurrent, Release()));
    EXPECT_FALSE(CheckFragmentWindow(window, 39, kProtocolLegacy, Release()));
    DestroyFragmentWindow(window);
}

TEST_F(ChannelFixture, ChannelsAndSentWindowsReleaseWhatTheyHold)
{
    TransportChannel channel;
    CreateTransportChannel(channel, 0, kQosReliableSequenced, 64);
    ASSERT_NE(channel.sequenced, nullptr);
    EXPECT_EQ(channel.sequenced->size, 66);
    EXPECT_EQ(channel.fragments, nullptr);
    // Id 3 is ahead of the expected 1, so the ring keeps it. Together with the pending state
    // update the channel now holds two messages for the reset to release.
    AcceptSequencedMessage(*channel.sequenced, 3, Message(3), Deliver());
    channel.pending[0].store(Message(4));
    channel.lastSequence = 9;
    ResetTransportChannel(channel, Release());
    EXPECT_EQ(released.size(), 2u);
    EXPECT_EQ(channel.lastSequence, 0);
    DestroyTransportChannel(channel);

    SentMessageWindow window;
    CreateSentMessageWindow(window, 32);
    EXPECT_EQ(window.newest, 31);
    // A used slot is described in three places that must agree: the pointer, a cleared bit in
    // freeMask and the inFlight count. Releasing has to restore all three.
    window.slots[4] = Message(1);
    window.freeMask[0] &= ~(1u << 4);
    window.inFlight = 1;
    ReleaseSentMessageWindow(window, Release());
    EXPECT_EQ(released.size(), 3u);
    EXPECT_EQ(window.freeMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(window.inFlight, 0);
    DestroySentMessageWindow(window);

    SentMessageRing ring;
    CreateSentMessageRing(ring, 32);
    ring.slots[9] = Message(1);
    ring.idOrigin = 40;
    ReleaseSentMessageRing(ring, Release());
    EXPECT_EQ(released.size(), 4u);
    // The origin returns from 40 to 32, the size of the ring.
    EXPECT_EQ(ring.idOrigin, 32);
    DestroySentMessageRing(ring);
}
} // namespace
