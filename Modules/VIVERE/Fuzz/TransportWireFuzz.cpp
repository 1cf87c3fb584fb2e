// libFuzzer target: any bytes read as a datagram of the transport, through the parsers of its wire
// format and the receiving windows that the parsed ids and fragments reach. What must hold: no
// parser reads outside the datagram; a system packet that parses writes back to the same bytes; a
// message or element that parses writes back to bytes that parse to the same view; an
// acknowledgement window wrapped and serialised gives back its bytes; and a reassembled message
// has every fragment below its count.
//
// Input: a control byte (bits 0-2 acks type, bit 3 current framing, bit 4 sequenced fragments), a
// channel count, that many channel kinds, then the datagram.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Modules/VIVERE/AckWindow.h"
#include "Modules/VIVERE/ChannelWindows.h"
#include "Modules/VIVERE/ReceiveWindows.h"
#include "Modules/VIVERE/TransportConfig.h"
#include "Modules/VIVERE/TransportWireFormat.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
// The QoS flags of each channel, with the channel id as index. View lends out the vector's own
// storage, so the flags must all be in place before a view is taken; LLVMFuzzerTestOneInput fills
// them before it calls a check.
struct Channels
{
    std::vector<uint8_t> flags;
    ChannelFlagsView View() const { return {flags.data(), uint32_t(flags.size())}; }
};

// The fragments of one datagram and the windows they go through.
struct Receiver
{
    explicit Receiver(bool sequenced) : sequenced(sequenced) { CreateFragmentWindow(window, ChannelWindowSize(32)); }
    ~Receiver()
    {
        // The release callback does nothing because the fragments belong to the events vector. The
        // reset runs in the destructor's body, while that vector is still alive, and comes before
        // the window itself is destroyed.
        ResetFragmentWindow(window, {[](void*, TransportEvent*) {}, nullptr});
        DestroyFragmentWindow(window);
    }

    // Turns a parsed prefix into an event and passes it through the window that suits the mode.
    // The window and the assembly work on pointers to these events, so the events have to stay at
    // the same address between calls.
    void AddFragment(const MessagePrefix& prefix, uint16_t length)
    {
        // Stopping at the capacity keeps emplace_back from reallocating, which would leave earlier
        // fragment pointers dangling. With the 64 places reserved by the caller, the 65th fragment
        // of a datagram is ignored.
        if (!prefix.hasFragment || events.size() == events.capacity())
            return;
        TransportEvent& fragment = events.emplace_back();
        fragment = {};
        fragment.messageId = prefix.messageId;
        fragment.fragmentIndex = prefix.fragmentIndex;
        fragment.fragmentCount = prefix.fragmentCount;
        fragment.length = length;
        // Runs on a completed message: the expected count must not be zero, as many fragments must
        // have come, and place i must hold the fragment with index i. Three fragments therefore
        // have to sit as 0, 1, 2, whatever order they came in.
        const AssemblyCallback check = {[](void*, FragmentAssembly& assembled) {
                                            FUZZ_CHECK(assembled.expected != 0 && assembled.count == assembled.expected);
                                            for (uint32_t i = 0; i < assembled.expected; ++i)
                                                FUZZ_CHECK(assembled.Get(i) != nullptr && assembled.Get(i)->fragmentIndex == i);
                                        },
                                        nullptr};
        // Unordered fragments have to pass CheckFragmentWindow first and are added only if it
        // answers true. One that is turned away has still used up a place in events.
        if (sequenced)
            AddSequencedFragment(window, &fragment, assembly, check);
        else if (CheckFragmentWindow(window, fragment.messageId, kProtocolCurrent, {[](void*, TransportEvent*) {}, nullptr}))
            AddUnorderedFragment(window, &fragment, assembly, check);
    }

    bool sequenced;
    FragmentWindow window;
    FragmentAssembly assembly;
    std::vector<TransportEvent> events = std::vector<TransportEvent>();
};

// Offers the same bytes to all three system parsers, whatever type they claim to be. A parser may
// refuse them, but what it accepts must be written back with the same length and content. The
// length is compared first, so memcmp runs only on a match.
void CheckSystemPacket(const uint8_t* data, size_t size)
{
    uint8_t out[64];
    // Zeroed because versionWord is read at the end even when the parse failed. The other two
    // structures are read only after their parse succeeded.
    ConnectRequest request = {};
    if (ParseConnectRequest(data, size, request))
        FUZZ_CHECK(WriteConnectRequest(request, out, sizeof(out)) == size && memcmp(out, data, size) == 0);
    DisconnectPacket disconnect;
    if (ParseDisconnectPacket(data, size, disconnect))
        FUZZ_CHECK(WriteDisconnectPacket(disconnect, out, sizeof(out)) == size && memcmp(out, data, size) == 0);
    PingPacket ping;
    if (ParsePingPacket(data, size, ping))
        FUZZ_CHECK(WritePingPacket(ping, out, sizeof(out)) == size && memcmp(out, data, size) == 0);
    // The result doesn't matter here: the call only has to cope with whatever version word the
    // datagram held.
    AcceptConnectVersion(request.versionWord);
}

// A value counts only when its flag is set on both sides, so leftovers in an absent field can't
// make two equal prefixes differ.
bool SamePrefix(const MessagePrefix& a, const MessagePrefix& b)
{
    return a.hasReliableId == b.hasReliableId && (!a.hasReliableId || a.reliableId == b.reliableId) && a.hasFragment == b.hasFragment &&
           (!a.hasFragment || (a.messageId == b.messageId && a.fragmentIndex == b.fragmentIndex && a.fragmentCount == b.fragmentCount)) &&
           a.hasSequence == b.hasSequence && (!a.hasSequence || a.sequence == b.sequence);
}

// Walks the messages until the bytes run out or one fails to parse, which is a normal end and not
// a failure.
void CheckLegacyMessages(const uint8_t* data, size_t size, const Channels& channels, Receiver& receiver)
{
    std::vector<uint8_t> out(size);
    while (size != 0)
    {
        LegacyMessageView view;
        if (ParseLegacyMessage(data, size, channels.View(), view) != FrameParse::kOk)
            return;
        // The payload must end exactly where the message does, so the step by totalLength lands on
        // the next header.
        FUZZ_CHECK(view.payload >= data && view.payload + view.payloadLength == data + view.totalLength);
        const size_t written = WriteLegacyMessage(view.channel, channels.flags[view.channel], view.combined, view.prefix, view.payload,
                                                  view.payloadLength, out.data(), out.size());
        // Legacy messages must come back byte for byte, whereas CheckCurrentElements compares
        // parsed views.
        FUZZ_CHECK(written == view.totalLength && memcmp(out.data(), data, written) == 0);
        receiver.AddFragment(view.prefix, view.payloadLength);
        data += view.totalLength;
        size -= view.totalLength;
    }
}

// Walks the elements of the current framing and enters reliable blocks by recursion. All levels
// share one receiver, so fragments inside a block meet the same window and the same limit as those
// outside.
void CheckCurrentElements(const uint8_t* data, size_t size, const Channels& channels, Receiver& receiver, int depth)
{
    // The four spare bytes let a rewritten message come out longer than the element it was parsed
    // from.
    std::vector<uint8_t> out(size + 4);
    while (size != 0)
    {
        CurrentElementView view;
        if (ParseCurrentElement(data, size, channels.View(), view) != FrameParse::kOk)
            return;
        // Checked before anything uses the view: the element lies within what is left, so the
        // subtraction at the end of the loop can't wrap below zero.
        FUZZ_CHECK(view.elementSize <= size && view.payload >= data && view.payload + view.payloadLength <= data + view.elementSize);
        if (view.kind == CurrentElementKind::kReliableBlock)
        {
            // Bounds the recursion on nested blocks. The first call has depth 0 and the deepest
            // has depth 4; a block found there is stepped over without being entered.
            if (depth < 4)
                CheckCurrentElements(view.payload, view.payloadLength, channels, receiver, depth + 1);
        }
        else
        {
            const bool group = view.kind == CurrentElementKind::kCombinedGroup;
            const size_t written = WriteCurrentMessage(view.channel, channels.flags[view.channel], group, view.prefix, view.payload,
                                                       view.payloadLength, out.data(), out.size());
            CurrentElementView again;
            FUZZ_CHECK(written != 0 && ParseCurrentElement(out.data(), written, channels.View(), again) == FrameParse::kOk);
            FUZZ_CHECK(again.kind == view.kind && again.channel == view.channel && SamePrefix(again.prefix, view.prefix) &&
                       again.payloadLength == view.payloadLength && memcmp(again.payload, view.payload, view.payloadLength) == 0);
            receiver.AddFragment(view.prefix, view.payloadLength);
            if (group)
            {
                const uint8_t* cursor = view.payload;
                size_t left = view.payloadLength;
                const uint8_t* part = nullptr;
                uint16_t partLength = 0;
                bool malformed = false;
                // Each part handed out must lie within the group's payload. A malformed tail just
                // ends the walk, since the flag isn't checked.
                while (NextCombinedPart(cursor, left, &part, &partLength, &malformed))
                    FUZZ_CHECK(part >= view.payload && part + partLength <= view.payload + view.payloadLength);
            }
        }
        data += view.elementSize;
        size -= view.elementSize;
    }
}

void CheckUserPacket(uint8_t* data, size_t size, uint32_t acksType, bool current, const Channels& channels, Receiver& receiver)
{
    UserPacketHeader header;
    if (!ParseUserPacketHeader(data, size, header))
        return;
    PacketReceiveWindow packets;
    // Starts the window three ids behind the packet, so that recording it moves the window
    // forward. The cast wraps round zero: packet id 1 gives 65534.
    ResetPacketReceiveWindow(packets, uint16_t(header.packetId - 3));
    RecordPacketId(packets, header.packetId);
    size_t at = kUserPacketHeaderSize;
    AckSectionView section;
    // A section that fails to parse doesn't end the check: at stays where it is, and the same
    // bytes are then read as messages.
    if (ParseAckSection(data + at, size - at, acksType, section))
    {
        // Copied before the window is wrapped round the packet's own bytes, so a change made in
        // place would show in the comparison.
        std::vector<uint8_t> bits(section.bits, section.bits + section.bitBytes);
        if (AckWindow* window = WrapAckWindow(acksType, data + at + 2))
        {
            std::vector<uint8_t> written(section.bitBytes);
            window->Serialize(written.data());
            FUZZ_CHECK(written == bits);
            DestroyAckWindow(window);
        }
        at += AckSectionSize(acksType);
    }
    if (current)
        CheckCurrentElements(data + at, size - at, channels, receiver, 0);
    else
        CheckLegacyMessages(data + at, size - at, channels, receiver);
}

void WriteSeeds(const char* folder)
{
    // Takes control by value, so appending the packet leaves the caller's vector as it was for the
    // next seed.
    auto seed = [&](const char* name, std::vector<uint8_t> control, const uint8_t* packet, size_t size) {
        control.insert(control.end(), packet, packet + size);
        fuzzsupport::WriteSeed(folder, name, control.data(), control.size());
    };
    const std::vector<uint8_t> none = {0, 0};
    uint8_t out[64];
    ConnectRequest request = {};
    request.header = {kPacketConnect, 1, 0x1234, 2, 0};
    ConnectWordsForSender(kProtocolLegacy, VersionForProtocolKind(kProtocolLegacy), 0xAD5679DBu, &request.versionWord, &request.checksumWord);
    // The writer fills out while the arguments are evaluated, so the buffer is complete when seed
    // reads it, and can be reused for the next packet.
    seed("connect", none, out, WriteConnectRequest(request, out, sizeof(out)));
    request.header.type = kPacketConnectViaRelay;
    seed("connect-via-relay", none, out, WriteConnectRequest(request, out, sizeof(out)));
    DisconnectPacket disconnect = {{kPacketDisconnect, 0, 0x1234, 2, 5}, VersionForProtocolKind(kProtocolCurrent), kDisconnectNormal};
    seed("disconnect", none, out, WriteDisconnectPacket(disconnect, out, sizeof(out)));
    PingPacket ping = {{kPacketPing, 9, 0x1234, 2, 5}, 1000, 900, 5, 0, 0, 0x5678};
    seed("ping", none, out, WritePingPacket(ping, out, sizeof(out)));

    // Channels: unreliable, reliable sequenced, fragmented, all-cost, reliable.
    const std::vector<uint8_t> kinds = {kQosUnreliable, kQosReliableSequenced, kQosUnreliableFragmented, kQosAllCost, kQosReliable};
    const uint8_t payload[4] = {1, 2, 3, 4};
    for (int current = 0; current < 2; ++current)
    {
        // The control byte is 1 for legacy and 1 + 8 = 9 for current framing, both with acks type
        // 1. The count 5 and the five channel kinds follow.
        std::vector<uint8_t> control = {uint8_t(1 | (current ? 8 : 0)), uint8_t(kinds.size())};
        control.insert(control.end(), kinds.begin(), kinds.end());
        uint8_t packet[128];
        size_t at = WriteUserPacketHeader({1, 7, 0x1234}, packet, sizeof(packet));
        // The acknowledgement section: two bytes, then four bytes of bits, which CheckUserPacket
        // wraps from offset 2.
        packet[at++] = 0;
        packet[at++] = 5;
        for (int i = 0; i < 4; ++i)
            packet[at++] = 0xFF;
        for (uint8_t channel = 0; channel < kinds.size(); ++channel)
        {
            // Sets every value but none of the has flags: the writers are also given the channel's
            // flags. PlaceMessage in the legacy send step fills its prefix the same way.
            MessagePrefix prefix = {};
            prefix.reliableId = 3;
            prefix.messageId = 1;
            // The fragmented channel is number 2, so it gets index 0 of 2 and its message stays
            // incomplete.
            prefix.fragmentIndex = channel & 1;
            prefix.fragmentCount = 2;
            prefix.sequence = 1;
            const uint8_t flags = GetQosInfo(kinds[channel]).flags;
            at += current ? WriteCurrentMessage(channel, flags, false, prefix, payload, 4, packet + at, sizeof(packet) - at)
                          : WriteLegacyMessage(channel, flags, false, prefix, payload, 4, packet + at, sizeof(packet) - at);
        }
        if (current)
        {
            // The group is built in its own buffer first, because the block header in front of it
            // needs its size.
            uint8_t inner[16];
            const size_t innerSize = WriteCurrentMessage(4, kQosFlagReliable, true, MessagePrefix{}, payload, 4, inner, sizeof(inner));
            at += WriteReliableBlockHeader(8, uint16_t(innerSize), packet + at, sizeof(packet) - at);
            memcpy(packet + at, inner, innerSize);
            at += innerSize;
        }
        seed(current ? "user-current" : "user-legacy", control, packet, at);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    fuzzsupport::FuzzInput input(data, size);
    const uint8_t control = input.Byte();
    Channels channels;
    const uint8_t count = input.Byte();
    // The remainder keeps each kind below kQosTypeCount, so any byte gives a kind that GetQosInfo
    // knows.
    for (uint8_t i = 0; i < count; ++i)
        channels.flags.push_back(GetQosInfo(uint8_t(input.Byte() % kQosTypeCount)).flags);
    // An exactly sized copy: reading one byte past the datagram is a finding.
    const std::string rest = input.Rest();
    std::vector<uint8_t> packet(rest.begin(), rest.end());
    Receiver receiver((control & 0x10) != 0);
    // Must come before the first AddFragment, which drops every fragment while the capacity is
    // zero.
    receiver.events.reserve(64);
    uint16_t connectionId = 0;
    if (!ParsePacketConnectionId(packet.data(), packet.size(), &connectionId))
        return 0;
    // Connection id 0 marks a system packet; any other id is read as a user packet, in the framing
    // that bit 3 chose.
    if (connectionId == 0)
        CheckSystemPacket(packet.data(), packet.size());
    else
        CheckUserPacket(packet.data(), packet.size(), control & 7, (control & 8) != 0, channels, receiver);
    return 0;
}
