#pragma once
// The client of a lightweight-database server: it asks for a table's rows (75), updates or adds
// one row (76) and removes one (77). Requests go only through the peer the client is attached to,
// only to the given address, at high priority, reliable and ordered on channel 0; a request with
// an empty table name, one made while detached and an update without cells are not sent. Queries
// and updates carry a three-byte protocol version in front of the table name; removals do not.
#include <cstdint>
#include "Modules/Networking/RakLite/DatabaseTable.h"
#include "Modules/Networking/RakLite/SystemAddress.h"
#include "Runtime/Core/Containers/DynamicArray.h"

namespace raklite
{
class BitStream;
class RakPeer;

enum LightweightDatabaseMessageId : uint8_t
{
    kIdDatabaseQueryRequest = 75,
    kIdDatabaseUpdateRow = 76,
    kIdDatabaseRemoveRow = 77,
    kIdDatabaseQueryReply = 78,
    kIdDatabaseUnknownTable = 79,
    kIdDatabaseIncorrectPassword = 80,
};

// One cell of an update: its column (name of at most 63 characters and type) and value. Text is
// held with its length; `number` of a text is that length plus the terminating zero, of a byte
// block its byte count.
struct DatabaseCellUpdate
{
    bool isEmpty = false;
    double number = 0.0;
    dynamic_array<uint8_t> data{dynamic_array<uint8_t>(kMemNetwork)};
    uint8_t columnType = kColumnNumber;
    char columnName[64] = {};

    void SetColumn(const char* name, ColumnType type);
};

class LightweightDatabaseClient
{
public:
    static constexpr uint32_t kTableNameLimit = 32;
    static constexpr uint32_t kPasswordLimit = 32;
    static constexpr uint32_t kColumnNameLimit = 64;

    void SetProtocolVersion(uint8_t a, uint8_t b, uint8_t c);
    void Attach(RakPeer* peer) { m_Peer = peer; }
    void Detach() { m_Peer = nullptr; }
    RakPeer* GetPeer() const { return m_Peer; }

    // Each answers whether the request was handed to the peer. A null password sends none.
    bool QueryTable(const char* tableName, const char* password, const SystemAddress& target);
    // hasRowId false: the server adds a row (or updates the sender's) and answers its identifier.
    bool UpdateRow(const char* tableName, const char* password, uint8_t updateMode, bool hasRowId, uint32_t rowId,
                   const DatabaseCellUpdate* cells, uint8_t cellCount, const SystemAddress& target);
    bool RemoveRow(const char* tableName, const char* password, uint32_t rowId, const SystemAddress& target);

    // The request forms, for whoever needs them without a peer.
    void WriteQueryTable(BitStream& stream, const char* tableName, const char* password) const;
    void WriteUpdateRow(BitStream& stream, const char* tableName, const char* password, uint8_t updateMode, bool hasRowId, uint32_t rowId,
                        const DatabaseCellUpdate* cells, uint8_t cellCount) const;
    static void WriteRemoveRow(BitStream& stream, const char* tableName, const char* password, uint32_t rowId);

private:
    bool Send(const BitStream& stream, const SystemAddress& target);

    RakPeer* m_Peer = nullptr;
    uint8_t m_ProtocolVersion[3] = {2, 0, 0};
};
} // namespace raklite
