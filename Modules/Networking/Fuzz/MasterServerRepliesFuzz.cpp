// libFuzzer target: any bytes as a message from a master server, read by the table reader and the
// host-list, row-identifier, redirect and text readers. What must hold: nothing is read outside
// the message, nothing is stored beyond what the message carries (however large the counts of
// its header), and every host taken has the fields a host needs.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Modules/Networking/MasterServer/MasterServerInterface.h"
#include "Modules/Networking/MasterServer/MasterServerMessages.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/DatabaseTable.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const char* folder)
{
    raklite::Table table;
    for (int i = 0; i < 13; ++i)
        (void)table.AddColumn("c", i == 5 || i >= 11 ? raklite::kColumnText : i == 9 ? raklite::kColumnBytes : raklite::kColumnNumber);
    for (uint32_t id : {9u, 3u})
    {
        (void)table.AddRow(id);
        table.SetNumber(4, 1);
        table.SetText(5, "game");
        table.SetBytes(9, "10.0.0.1\0\0\0\0\0\0\0\0", 16);
        table.SetNumber(10, 25000);
        table.SetText(11, "comment");
        table.SetText(12, "guid");
    }
    raklite::BitStream reply;
    reply.WriteU8(78);
    table.Serialize(reply);
    fuzzsupport::WriteSeed(folder, "host-list", reply.Data(), reply.BytesUsed());
    const uint8_t rowIdentifier[] = {200, 0, 0, 0, 7};
    fuzzsupport::WriteSeed(folder, "row-identifier", rowIdentifier, sizeof(rowIdentifier));
    const uint8_t redirect[] = {201, 0xF5, 0xFF, 0xFF, 0xFD, 0x5B, 0xAA, 0x80, 0xFF, 0xFF, 0xFE, 0xC3, 0x55};
    fuzzsupport::WriteSeed(folder, "redirect", redirect, sizeof(redirect));
    const uint8_t text[] = {202, 0, 0, 0, 3, 'h', 'i', '!'};
    fuzzsupport::WriteSeed(folder, "text", text, sizeof(text));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    // An exactly sized copy: reading one byte past the message is a finding.
    std::vector<uint8_t> message(data, data + size);
    const uint32_t length = uint32_t(size);
    switch (message[0])
    {
        case 78:
        {
            raklite::BitStream stream(message.data(), message.size());
            raklite::Table table;
            if (stream.IgnoreBits(8) && table.Deserialize(stream))
            {
                FUZZ_CHECK(stream.ReadOffset() <= stream.BitsUsed());
                // Every stored cell cost the message at least 33 bits, every row 64.
                FUZZ_CHECK(uint64_t(table.GetRowCount()) * 64u <= uint64_t(size) * 8u);
                for (uint32_t row = 0; row < table.GetRowCount(); ++row)
                    for (uint32_t column = 0; column < table.GetColumnCount(); ++column)
                        if (const raklite::Table::Cell* cell = table.GetCell(row, column))
                            FUZZ_CHECK(cell->dataLength <= uint64_t(size) * 8u);  // a text's code takes a bit a byte at least
            }
            dynamic_array<HostData> hosts(kMemNetwork);
            if (ReadHostListReply(message.data(), length, core::string("g"), hosts))
                for (const HostData& host : hosts)
                    FUZZ_CHECK(host.port != 0 && host.addresses.size() <= size / 16);
            else
                FUZZ_CHECK(hosts.empty());
            break;
        }
        case 200:
        {
            uint32_t identifier = 0;
            FUZZ_CHECK(ReadRowIdentifierMessage(message.data(), length, identifier) == (size >= 5));
            break;
        }
        case 201:
        {
            raklite::SystemAddress master, facilitator;
            FUZZ_CHECK(ReadRedirectMessage(message.data(), length, master, facilitator) == (size >= 13));
            break;
        }
        default:
        {
            const core::string text = ReadTextMessage(message.data(), length);
            FUZZ_CHECK(text.size() + 5 <= size || text.empty());
            FUZZ_CHECK(EscapeForLog(std::string_view(text.data(), text.size())).size() <= text.size() * 4);
            break;
        }
    }
    return 0;
}
