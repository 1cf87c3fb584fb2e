/*
 * Builds the query, update and remove requests of a table database and passes them to the attached
 * peer. Each sending method first checks its arguments and the peer, then fills a local stream
 * through the matching Write method and gives it to Send. The peer must be attached beforehand,
 * and a protocol version set later affects only requests built after it.
 */
#include "Modules/Networking/RakLite/LightweightDatabaseClient.h"
#include <cstring>
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/RakPeer.h"
#include "Modules/Networking/RakLite/StringCompressor.h"

namespace raklite
{
namespace
{
bool IsEmptyText(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

void WriteText(BitStream& stream, const char* text, uint32_t limit)
{
    // A null text goes out with length zero, which keeps strlen away from a null pointer.
    EncodeString(text, text == nullptr ? 0 : uint32_t(strlen(text)), limit, stream);
}

void WritePassword(BitStream& stream, const char* password)
{
    // Null and empty passwords look the same on the wire: a single 0 bit with nothing after it.
    const bool present = !IsEmptyText(password);
    stream.WriteBit(present);
    if (present)
        WriteText(stream, password, LightweightDatabaseClient::kPasswordLimit);
}
} // namespace

void DatabaseCellUpdate::SetColumn(const char* name, ColumnType type)
{
    // Clearing all 64 bytes and copying at most 63 keeps the name terminated; a name of 70
    // characters is cut to its first 63.
    memset(columnName, 0, sizeof(columnName));
    strncpy(columnName, name, sizeof(columnName) - 1);
    columnType = type;
}

void LightweightDatabaseClient::SetProtocolVersion(uint8_t a, uint8_t b, uint8_t c)
{
    m_ProtocolVersion[0] = a;
    m_ProtocolVersion[1] = b;
    m_ProtocolVersion[2] = c;
}

bool LightweightDatabaseClient::Send(const BitStream& stream, const SystemAddress& target)
{
    // Uses m_Peer unchecked, so callers have to rule out a detached client first.
    return m_Peer->Send(stream, kHighPriority, kReliableOrdered, 0, target, false);
}

void LightweightDatabaseClient::WriteQueryTable(BitStream& stream, const char* tableName, const char* password) const
{
    stream.WriteU8(kIdDatabaseQueryRequest);
    stream.WriteBytes(m_ProtocolVersion, 3);
    WriteText(stream, tableName, kTableNameLimit);
    WritePassword(stream, password);
    stream.WriteU8(0);  // no column subset: all columns
    stream.WriteU8(0);  // no filters
    stream.WriteU8(0);  // no row identifiers
}

void LightweightDatabaseClient::WriteUpdateRow(BitStream& stream, const char* tableName, const char* password, uint8_t updateMode,
                                               bool hasRowId, uint32_t rowId, const DatabaseCellUpdate* cells, uint8_t cellCount) const
{
    stream.WriteU8(kIdDatabaseUpdateRow);
    stream.WriteBytes(m_ProtocolVersion, 3);
    WriteText(stream, tableName, kTableNameLimit);
    WritePassword(stream, password);
    stream.WriteU8(updateMode);
    // The identifier follows only when this bit is 1, so a reader must test the bit before
    // expecting 32 more.
    stream.WriteBit(hasRowId);
    if (hasRowId)
        stream.WriteU32(rowId);
    stream.WriteU8(cellCount);
    for (uint8_t i = 0; i < cellCount; ++i)
    {
        const DatabaseCellUpdate& cell = cells[i];
        WriteText(stream, cell.columnName, kColumnNameLimit);
        stream.WriteU8(cell.columnType);
        // The cell's columnType decides whether number or data is sent, so the caller must fill
        // the member that matches it. An empty cell sends neither.
        Table::WriteCellValue(stream, ColumnType(cell.columnType), cell.isEmpty, cell.number, cell.data.data(), uint32_t(cell.data.size()));
    }
}

void LightweightDatabaseClient::WriteRemoveRow(BitStream& stream, const char* tableName, const char* password, uint32_t rowId)
{
    stream.WriteU8(kIdDatabaseRemoveRow);
    WriteText(stream, tableName, kTableNameLimit);
    WritePassword(stream, password);
    stream.WriteU32(rowId);
}

bool LightweightDatabaseClient::QueryTable(const char* tableName, const char* password, const SystemAddress& target)
{
    if (IsEmptyText(tableName) || m_Peer == nullptr)
        return false;
    BitStream stream;
    WriteQueryTable(stream, tableName, password);
    return Send(stream, target);
}

bool LightweightDatabaseClient::UpdateRow(const char* tableName, const char* password, uint8_t updateMode, bool hasRowId, uint32_t rowId,
                                          const DatabaseCellUpdate* cells, uint8_t cellCount, const SystemAddress& target)
{
    // The check for zero cells is made only here; WriteUpdateRow itself would write a request with
    // a count of 0.
    if (IsEmptyText(tableName) || m_Peer == nullptr || cellCount == 0)
        return false;
    BitStream stream;
    WriteUpdateRow(stream, tableName, password, updateMode, hasRowId, rowId, cells, cellCount);
    return Send(stream, target);
}

bool LightweightDatabaseClient::RemoveRow(const char* tableName, const char* password, uint32_t rowId, const SystemAddress& target)
{
    // Any rowId is passed on, zero included; only the table name and the peer are checked.
    if (IsEmptyText(tableName) || m_Peer == nullptr)
        return false;
    BitStream stream;
    WriteRemoveRow(stream, tableName, password, rowId);
    return Send(stream, target);
}
} // namespace raklite
