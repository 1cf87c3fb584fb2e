// Readers of the master server's messages.
#include "Modules/Networking/MasterServer/MasterServerMessages.h"
#include <cstring>
#include "Modules/Networking/MasterServer/MasterServerInterface.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/DatabaseTable.h"
#include "Runtime/Core/Logging/LogAssert.h"

using namespace raklite;

namespace
{
// Cell positions of a host-list row; positions 0 to 3 are the server's own.
enum HostListColumn : uint32_t
{
    // These positions are fixed by the order in which the master server sends its columns, so
    // inserting or reordering an entry makes ReadHostRow read the wrong cells. kHostColumnCount is
    // one past the last position used: a table with 12 columns is refused, and with 14 the extra
    // one is ignored.
    kHostNat = 4,
    kHostGameName = 5,
    kHostConnectedPlayers = 6,
    kHostPlayerLimit = 7,
    kHostPasswordProtected = 8,
    kHostAddresses = 9,
    kHostPort = 10,
    kHostComment = 11,
    kHostGuid = 12,
    kHostColumnCount = 13,
};

// A missing cell, a column of another type and a number out of range all come back as 0, so
// callers cannot tell them from a real zero. ReadHostRow uses this for the port, where 0 means the
// row is unusable.
int32_t NumberAt(const Table& table, uint32_t row, uint32_t column)
{
    const Table::Cell* cell = table.GetCell(row, column);
    if (cell == nullptr || table.GetCellType(column) != kColumnNumber)
        return 0;
    // A hostile double outside int32 must not reach an undefined conversion.
    const double value = cell->number;
    // The test is written as a negated range so that NaN, which fails both comparisons, also ends
    // up as 0.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    // The conversion drops the fraction: 7.9 gives 7 and -7.9 gives -7.
    return int32_t(value);
}

// Null covers both a missing cell and a column that is not text, so one check is enough for the
// caller.
const Table::Cell* TextAt(const Table& table, uint32_t row, uint32_t column)
{
    const Table::Cell* cell = table.GetCell(row, column);
    return cell != nullptr && table.GetCellType(column) == kColumnText ? cell : nullptr;
}

// The size is passed along because a string_view need not end in a zero byte.
core::string ToString(std::string_view text)
{
    return core::string(text.data(), text.size(), kMemNetwork);
}

// Name, guid, addresses and a nonzero port are required; the comment is optional and becomes an
// empty string. All checks come before the first write, so host is untouched when this returns
// false. The game type is left to ReadHostListReply.
bool ReadHostRow(const Table& table, uint32_t row, HostData& host)
{
    if (table.GetColumnCount() < kHostColumnCount)
        return false;
    const Table::Cell* name = TextAt(table, row, kHostGameName);
    const Table::Cell* addresses = table.GetCell(row, kHostAddresses);
    const Table::Cell* guid = TextAt(table, row, kHostGuid);
    if (name == nullptr || guid == nullptr || addresses == nullptr || addresses->number == 0.0 ||
        table.GetCellType(kHostAddresses) == kColumnNumber || NumberAt(table, row, kHostPort) == 0)
        return false;
    host.useNat = NumberAt(table, row, kHostNat);
    host.gameName = ToString(table.CellData(*name));
    host.connectedPlayers = NumberAt(table, row, kHostConnectedPlayers);
    host.playerLimit = NumberAt(table, row, kHostPlayerLimit);
    // The double is compared directly instead of through NumberAt, which would turn 0.5 into 0 and
    // report the host as open.
    const Table::Cell* password = table.GetCell(row, kHostPasswordProtected);
    host.passwordProtected = password != nullptr && table.GetCellType(kHostPasswordProtected) == kColumnNumber && password->number != 0.0;
    host.guid = ToString(table.CellData(*guid));
    host.port = NumberAt(table, row, kHostPort);
    const Table::Cell* comment = TextAt(table, row, kHostComment);
    host.comment = comment != nullptr ? ToString(table.CellData(*comment)) : core::string(kMemNetwork);

    const std::string_view block = table.CellData(*addresses);
    // Addresses come in slots of 16 bytes. A block of 40 bytes leaves a remainder of 8, so it is
    // logged and the host is kept without addresses; an empty block passes and also adds none.
    if (block.size() % 16 != 0)
    {
        ErrorStringFormat("Malformed data inside IP information packet. Size was %f", double(block.size()));
        return true;
    }
    for (size_t at = 0; at < block.size(); at += 16)
    {
        // The first slot that starts with a zero byte ends the list, even if later slots hold
        // text.
        if (block[at] == '\0')
            break;
        const char* slot = block.data() + at;
        // A slot filled with 16 characters has no terminator, so the length is bounded to keep
        // from running into the next slot.
        host.addresses.push_back(core::string(slot, strnlen(slot, 16), kMemNetwork));
    }
    return true;
}
} // namespace


bool ReadHostListReply(const uint8_t* data, uint32_t length, const core::string& gameType, dynamic_array<HostData>& hosts)
{
    hosts.clear();
    BitStream stream(data, length);
    Table table;
    // The order matters: the identifier byte precedes the table, and sorting must finish before
    // rows are read by index.
    if (!stream.IgnoreBits(8) || !table.Deserialize(stream) || !table.SortRowsById())
        return false;
    for (uint32_t row = 0; row < table.GetRowCount(); ++row)
    {
        // A new HostData for each row keeps addresses from one host out of the next.
        HostData host;
        if (!ReadHostRow(table, row, host))
        {
            ErrorString("Received malformed data in the host list from the master server\n");
            continue;
        }
        // The reply's rows are not asked for their game type; the one supplied by the caller is
        // stamped on each.
        host.gameType = gameType;
        NetworkFullLog("Host list entry \"%s\" (%s), port %d, %d of %d players, \"%s\"", EscapeForLog(host.gameName.c_str()).c_str(),
                       EscapeForLog(host.addresses.empty() ? "" : host.addresses[0].c_str()).c_str(), host.port,
                       host.connectedPlayers, host.playerLimit, EscapeForLog(host.comment.c_str()).c_str());
        hosts.push_back(host);
    }
    return true;
}

bool ReadRowIdentifierMessage(const uint8_t* data, uint32_t length, uint32_t& identifier)
{
    BitStream stream(data, length);
    return stream.IgnoreBits(8) && stream.ReadU32(identifier);
}

// The master's address comes first on the wire. If the second read fails, master may already have
// been overwritten, so neither output should be used on false.
bool ReadRedirectMessage(const uint8_t* data, uint32_t length, SystemAddress& master, SystemAddress& facilitator)
{
    BitStream stream(data, length);
    return stream.IgnoreBits(8) && master.Read(stream) && facilitator.Read(stream);
}

core::string ReadTextMessage(const uint8_t* data, uint32_t length)
{
    BitStream stream(data, length);
    uint32_t announced = 0;
    // The signed view makes an announced length of 0xFFFFFFFF count as -1, which yields an empty
    // text.
    if (!stream.IgnoreBits(8) || !stream.ReadU32(announced) || int32_t(announced) <= 0)
        return core::string(kMemNetwork);
    // The text starts after one identifier byte and four length bytes. Both reads succeeded, so
    // length is at least 5 and the subtraction below cannot wrap. With 12 bytes present and 20
    // announced, size is 7; with 3 announced, it is 3.
    const char* text = reinterpret_cast<const char*>(data) + 5;
    size_t size = length - 5;
    if (size > announced)
        size = announced;
    return core::string(text, strnlen(text, size), kMemNetwork);
}
