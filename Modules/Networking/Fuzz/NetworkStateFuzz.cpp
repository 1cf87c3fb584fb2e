// libFuzzer target: any bytes read as packed state, view identifiers and texts. What must hold:
// nothing is read outside the stream or the previous records, no read moves past the written
// end, a cleared ok flag stays cleared, and in delta mode the receiver's records grow by exactly
// the record size of each value.
//
// Input: a byte of flags (bit 0 delta mode), a byte n and n operation bytes, a byte m and m bytes
// of previous records, then the stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/StringCompressor.h"
#include "Modules/Networking/StatePacker.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
enum Operation : uint8_t
{
    kBool, kChar, kShort, kInt, kFloat, kVector, kQuaternion, kViewID, kText, kBlock, kRawViewID, kRawText, kCompressed,
    kOperationCount
};

void Run(uint8_t operation, StatePacker& packer, raklite::BitStream& stream, size_t& expectedRecords)
{
    const uint32_t before = stream.ReadOffset();
    switch (operation % kOperationCount)
    {
        case kBool: { bool v = false; packer.Serialize(v); expectedRecords += 1; break; }
        case kChar: { char v = 0; packer.Serialize(v); expectedRecords += 1; break; }
        case kShort: { int16_t v = 0; packer.Serialize(v); expectedRecords += 2; break; }
        case kInt: { int32_t v = 0; packer.Serialize(v); expectedRecords += 4; break; }
        case kFloat: { float v = 0; packer.Serialize(v, 0.01f); expectedRecords += 4; break; }
        case kVector: { Vector3f v = {}; packer.Serialize(v, 0.01f); expectedRecords += 12; break; }
        case kQuaternion: { Quaternionf v = {}; packer.Serialize(v, 0.01f); expectedRecords += 16; break; }
        case kViewID: { NetworkViewID v; packer.Serialize(v); expectedRecords += 12; break; }
        case kText:
        {
            core::string v;
            packer.Serialize(v);
            FUZZ_CHECK(v.size() < StatePacker::kStringCharacterLimit || packer.IsDelta());
            expectedRecords += 4 + v.size();
            break;
        }
        case kBlock: { uint8_t v[7]; packer.Serialize(v, 7); break; }
        case kRawViewID:
        {
            NetworkViewID v;
            if (!v.Read(stream))
                FUZZ_CHECK(v.IsUnassigned());
            else
                FUZZ_CHECK(v.IsWritable() || v.m_ID == 0);
            break;
        }
        case kRawText:
        {
            core::string v;
            if (!raklite::DecodeString(stream, 64, v))
                FUZZ_CHECK(stream.ReadOffset() == before);
            FUZZ_CHECK(v.size() < 64);
            break;
        }
        case kCompressed: { uint32_t v = 0; (void)stream.ReadCompressedU32(v); break; }
    }
    FUZZ_CHECK(stream.ReadOffset() >= before && stream.ReadOffset() <= stream.BitsUsed());
}

void WriteSeeds(const char* folder)
{
    raklite::BitStream stream;
    dynamic_array<uint8_t> records(kMemNetwork);
    StatePacker writer(stream, &records, nullptr, 0, false);
    bool b = true;
    int32_t i = 5;
    Vector3f v = {1, 0, 2};
    Quaternionf q = {0, 0, 0, 1};
    NetworkViewID id = NetworkViewID::MakeAllocatedViewID(20000);
    core::string text("seed text");
    writer.Serialize(b);
    writer.Serialize(i);
    writer.Serialize(v, 0.0f);
    writer.Serialize(q, 0.0f);
    writer.Serialize(id);
    writer.Serialize(text);
    std::string input = {char(1), char(6), char(kBool), char(kInt), char(kVector), char(kQuaternion), char(kViewID), char(kText), char(0)};
    input.append(reinterpret_cast<const char*>(stream.Data()), stream.BytesUsed());
    fuzzsupport::WriteSeed(folder, "delta", input);
    input[0] = 0;
    fuzzsupport::WriteSeed(folder, "plain-over-delta-bits", input);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    fuzzsupport::FuzzInput input(data, size);
    const bool delta = (input.Byte() & 1u) != 0;
    const std::string operations = input.Bytes(input.Byte());
    // Exactly sized copies: a read one byte past either is a finding.
    const std::string previousBytes = input.Bytes(input.Byte());
    std::vector<uint8_t> previous(previousBytes.begin(), previousBytes.end());
    const std::string rest = input.Rest();
    std::vector<uint8_t> bytes(rest.begin(), rest.end());
    raklite::BitStream stream(bytes.data(), bytes.size());
    dynamic_array<uint8_t> records(kMemNetwork);
    StatePacker reader(stream, delta ? &records : nullptr, previous.data(), int32_t(previous.size()), true);
    size_t expectedRecords = 0;
    bool wasOk = true;
    for (char operation : operations)
    {
        Run(uint8_t(operation), reader, stream, expectedRecords);
        FUZZ_CHECK(wasOk || !reader.IsOk());
        wasOk = reader.IsOk();
    }
    if (delta)
        FUZZ_CHECK(records.size() == expectedRecords);
    return 0;
}
