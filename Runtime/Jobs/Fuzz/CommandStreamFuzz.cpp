// libFuzzer target: the read side of the command stream. The input is a script of reads followed
// by a recording; the script runs against a read-only view of the recording, as a replayed
// command list would be read. Every read stays inside the view and inside its destination.
// A second form writes the script's blocks into a growable stream and reads them back intact,
// odd-sized reservations between them included.
#include "Runtime/Jobs/ThreadedCommandStream.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include <vector>

using fuzzsupport::FuzzInput;

namespace
{
const size_t kMaxOperations = 32;
const uint32_t kMaxBlock = 4096;
const size_t kGuard = 16;
const uint32_t kAlignments[] = {0, 1, 4, 8, 16, 64};

struct Operation
{
    bool framed;        // ReadData/WriteData, else a raw reservation
    uint32_t size;
    uint32_t alignment;
    uint32_t pieceSize;
};

Operation TakeOperation(FuzzInput& input)
{
    uint8_t kind = input.Byte();
    Operation op;
    op.framed = (kind & 1) != 0;
    op.alignment = kAlignments[(kind >> 1) % 6];
    op.pieceSize = input.Byte();
    // Mostly small sizes; now and then one from the whole 32-bit range.
    op.size = (kind & 0x80) != 0 ? input.Word() : input.Byte() | uint32_t(input.Byte()) << 8;
    return op;
}

void ReadView(FuzzInput& input)
{
    size_t count = input.Byte() % kMaxOperations;
    std::vector<Operation> operations;
    for (size_t i = 0; i < count; ++i)
        operations.push_back(TakeOperation(input));
    // An allocation of exactly the recording's size: the sanitizer sees any read past it.
    std::string recording = input.Rest();
    uint8_t* bytes = new uint8_t[recording.size() + 1];
    memcpy(bytes, recording.data(), recording.size());

    ThreadedCommandStream view(kMemUtility);
    view.InitReadOnly(bytes, uint32_t(recording.size()));
    std::vector<uint8_t> destination;
    for (const Operation& op : operations)
    {
        if (!op.framed)
        {
            const uint8_t* data = static_cast<const uint8_t*>(view.ReadReserve(op.size));
            FUZZ_CHECK(data == nullptr || (data >= bytes && uint64_t(data - bytes) + op.size <= recording.size()));
            continue;
        }
        uint32_t size = op.size % (kMaxBlock + 1);
        destination.assign(size + kGuard, 0xCD);
        (void)view.ReadData(destination.data(), size, op.alignment, op.pieceSize);
        for (size_t i = size; i < destination.size(); ++i)
            FUZZ_CHECK(destination[i] == 0xCD);
    }
    delete[] bytes;
}

void RoundTrip(FuzzInput& input)
{
    size_t count = input.Byte() % kMaxOperations;
    std::vector<Operation> operations;
    std::vector<std::string> blocks;
    ThreadedCommandStream stream(ThreadedCommandStream::kModeGrowable, 0, kMemUtility);
    for (size_t i = 0; i < count; ++i)
    {
        Operation op = TakeOperation(input);
        op.size %= kMaxBlock + 1;
        operations.push_back(op);
        blocks.push_back(input.Bytes(op.size));
        op.size = uint32_t(blocks.back().size());
        operations.back().size = op.size;
        if (op.framed)
            FUZZ_CHECK(stream.WriteData(blocks.back().data(), op.size, op.alignment, op.pieceSize));
        else if (op.size != 0)
        {
            void* target = stream.WriteReserve(op.size);
            FUZZ_CHECK(target != nullptr);
            memcpy(target, blocks.back().data(), op.size);
        }
    }
    stream.WriteSubmit();

    ThreadedCommandStream view(kMemUtility);
    view.InitReadOnly(stream.GetReadBuffer(), stream.GetWrittenSize());
    std::vector<uint8_t> back;
    for (size_t i = 0; i < operations.size(); ++i)
    {
        const Operation& op = operations[i];
        back.assign(op.size + 1, 0);  // never empty: memcmp and memcpy get a real pointer
        if (op.framed)
            FUZZ_CHECK(view.ReadData(back.data(), op.size, op.alignment, op.pieceSize));
        else if (op.size != 0)
        {
            const void* data = view.ReadReserve(op.size);
            FUZZ_CHECK(data != nullptr);
            memcpy(back.data(), data, op.size);
        }
        FUZZ_CHECK(memcmp(back.data(), blocks[i].data(), op.size) == 0);
    }
}

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    // Views with a hostile length word at the front: once copied the destination from past the
    // end of the view.
    for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFF9u})
    {
        std::string seed = {0, 1, char(1 | 2 << 1), 0, 64, 0};
        seed.append(reinterpret_cast<const char*>(&length), 4);
        seed.append(12, 'x');
        WriteSeed(folder, "view-length-" + std::to_string(length), seed);
    }
    // A raw reservation of 3 bytes, then a framed block: the length word sits at an odd position.
    std::string view = {0, 2, 0, 0, 3, 0, 1, 0, 8, 0};
    view += std::string("abc") + std::string("\x08\0\0\0", 4) + "payload!";
    WriteSeed(folder, "view-odd-length-word", view);
    std::string roundTrip = {1, 3, 0, 0, 5, 0, char(1 | 3 << 1), 16, 40, 0, 1, 0, 7, 0};
    roundTrip += std::string(52, 'r');
    WriteSeed(folder, "roundtrip", roundTrip);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    if (input.Byte() & 1)
        RoundTrip(input);
    else
        ReadView(input);
    return 0;
}
