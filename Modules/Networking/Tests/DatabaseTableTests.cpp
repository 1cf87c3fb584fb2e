/*
 * Builds a small table, writes it to a bit stream and reads it back with Table::Deserialize: first
 * whole, then cut short at every bit length, then with hand-written fields that each break one
 * rule. SmallTableBits puts a single bit in front of the table and ReadFromBit1 skips that bit
 * again, so the two belong together and the table is read off a byte boundary. A refused read must
 * return false and leave the table without rows, which the refusal tests check on one reused
 * table.
 */
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/DatabaseTable.h"
#include "Modules/Networking/RakLite/StringCompressor.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

using raklite::BitStream;
using raklite::Table;

namespace
{
// Two rows over the three column types: a row that carries every kind of cell (one empty, one
// carried twice) and a row that carries one cell only. The bits start at an odd position.
BitStream SmallTableBits(uint32_t firstId, uint32_t secondId)
{
    Table table;
    (void)table.AddColumn("port", raklite::kColumnNumber);
    (void)table.AddColumn("name", raklite::kColumnText);
    (void)table.AddColumn("address", raklite::kColumnBytes);
    (void)table.AddRow(firstId);
    // The cell setters take no row, so these calls must stand between this AddRow and the next
    // one.
    table.SetNumber(0, 25000.5);
    table.SetText(1, "Game number 7");
    // The length is passed because the data holds zero bytes.
    table.SetBytes(2, "\x7F\x00\x00\x01", 4);
    table.SetEmpty(0);
    table.SetText(1, "second");
    (void)table.AddRow(secondId);
    // 300 characters are more than a one-byte length could count.
    table.SetText(1, std::string(300, 'q'));
    BitStream stream;
    stream.Write1();
    table.Serialize(stream);
    return stream;
}

bool ReadFromBit1(const BitStream& bits, uint32_t bitCount, Table& table)
{
    // The buffer covers whole bytes, so Truncate is what sets the end to the exact bit.
    BitStream stream(bits.Data(), bits.BytesUsed());
    stream.Truncate(bitCount);
    (void)stream.IgnoreBits(1);
    return table.Deserialize(stream);
}
} // namespace

TEST(DatabaseTable, ATableReadsBackCellByCell)
{
    const BitStream bits = SmallTableBits(9, 4);
    Table table;
    ASSERT_TRUE(ReadFromBit1(bits, bits.BitsUsed(), table));
    ASSERT_EQ(table.GetColumnCount(), 3u);
    EXPECT_STREQ(table.GetColumn(1).name.c_str(), "name");
    ASSERT_EQ(table.GetRowCount(), 2u);
    EXPECT_EQ(table.GetRow(0).id, 9u);  // the order of arrival is kept
    // Number, text, bytes, the empty cell and the second text: 3 + 2 = 5, as a repeated column
    // adds a cell and GetCell gives the last.
    EXPECT_EQ(table.GetRow(0).cellCount, 5u);
    EXPECT_EQ(table.GetCell(0, 0), nullptr);  // carried twice, the last time empty
    const Table::Cell* name = table.GetCell(0, 1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(table.CellData(*name), "second");
    // One more than the six characters of "second" that CellData returns.
    EXPECT_EQ(name->number, 7.0);
    const Table::Cell* address = table.GetCell(0, 2);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(table.CellData(*address), std::string_view("\x7F\x00\x00\x01", 4));
    EXPECT_EQ(table.GetCell(1, 0), nullptr);  // not carried
    ASSERT_NE(table.GetCell(1, 1), nullptr);
    EXPECT_EQ(table.CellData(*table.GetCell(1, 1)), std::string(300, 'q'));
}

TEST(DatabaseTable, EveryCutOfTheFormAndHostileFieldsAreRefusedWithAnEmptyTable)
{
    const BitStream bits = SmallTableBits(9, 4);
    Table table;
    for (uint32_t cut = 1; cut < bits.BitsUsed(); ++cut)
    {
        // Filled anew before each cut, so the zero counts below show that the failed read itself
        // emptied the table.
        ASSERT_TRUE(ReadFromBit1(bits, bits.BitsUsed(), table));
        // The serialized form ends on its last cell, so any shorter stream lacks a bit it needs.
        EXPECT_FALSE(ReadFromBit1(bits, cut, table)) << cut;
        EXPECT_EQ(table.GetColumnCount(), 0u);
        EXPECT_EQ(table.GetRowCount(), 0u);
    }
    // Both rows carry the identifier 4, and a repeated identifier makes the whole table refused.
    const BitStream repeated = SmallTableBits(4, 4);
    EXPECT_FALSE(ReadFromBit1(repeated, repeated.BitsUsed(), table));
    EXPECT_EQ(table.GetRowCount(), 0u);

    struct Case
    {
        const char* what;
        uint32_t columns;
        uint8_t type;
        uint32_t cells;
        uint32_t column;
        uint32_t blockLength;
    };
    const Case cases[] = {
        {"a column index outside the columns", 1, raklite::kColumnNumber, 1, 1, 0},
        {"an unknown column type", 1, 3, 0, 0, 0},
        {"more columns than allowed", Table::kMaxColumns + 1, raklite::kColumnNumber, 0, 0, 0},
        {"a cell count beyond the message", 1, raklite::kColumnNumber, 0xFFFFFFFFu, 0, 0},
        {"a byte block beyond the message", 1, raklite::kColumnBytes, 1, 0, 1000},
        {"a byte block above the largest", 1, raklite::kColumnBytes, 1, 0, Table::kMaxByteBlock + 1},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        stream.WriteU32(c.columns);
        // At most two columns are written whatever count was declared, which keeps the stream
        // short.
        for (uint32_t i = 0; i < std::min<uint32_t>(c.columns, 2); ++i)
        {
            raklite::EncodeString("c", 1, 65535, stream);
            stream.WriteU8(c.type);
        }
        stream.WriteU32(1);  // one row
        stream.WriteU32(1);
        stream.WriteU32(c.cells);
        stream.WriteU32(c.column);
        stream.Write0();  // not empty
        if (c.type == raklite::kColumnBytes)
        {
            // The declared length may be 1000 or more while only eight bytes follow.
            stream.WriteU32(c.blockLength);
            raklite::AlignWriteToByte(stream);
            stream.WriteBytes("abcdefgh", 8);
        }
        else
            raklite::WriteDouble(stream, 1.0);
        EXPECT_FALSE(table.Deserialize(stream)) << c.what;
        EXPECT_EQ(table.GetRowCount(), 0u) << c.what;
    }
}
