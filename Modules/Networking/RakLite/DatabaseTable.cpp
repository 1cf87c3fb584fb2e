/*
 * Holds a table in four flat arrays (columns, rows, cells and raw bytes) and converts it to and
 * from a bit stream. A row names its cells by first index and count, and a text or block cell
 * names its content by offset and length in the byte array, so cells have to be appended right
 * after the row that owns them. Serialize walks these arrays in order. Deserialize empties the
 * table, reads the columns straight from the stream and the rows through a RowCursor, and leaves
 * the table empty whenever it refuses the input.
 */
#include "Modules/Networking/RakLite/DatabaseTable.h"
#include <algorithm>
#include <cstring>
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/StringCompressor.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

namespace raklite
{
namespace
{
constexpr uint32_t kCellTextLimit = 65535;
constexpr uint32_t kColumnNameLimit = Table::kMaxColumnNameLength + 1;
} // namespace

// The stream's read position and bytes held in locals while rows are read; handed back to the
// stream around the calls that read through it.
class Table::RowCursor
{
public:
    // Data pointer and sizes are captured once here, so the stream must not be written to or
    // reallocated while the cursor lives. Only the position is refreshed later, by TakeBack.
    explicit RowCursor(BitStream& stream) : m_Stream(stream), m_Data(stream.Data()), m_Stored(stream.BytesUsed()), m_Bits(stream.BitsUsed())
    {
        TakeBack();
    }
    // The next bitCount (1 to 57) bits, first most significant; false at the end.
    bool Read(uint32_t bitCount, uint64_t& value)
    {
        // Comparing against the bits left avoids a sum that could wrap. A refused read leaves the
        // position where it was.
        if (m_Bits - m_Position < bitCount)
            return false;
        value = PeekBitsAt(m_Data, m_Stored, m_Position, bitCount);
        m_Position += bitCount;
        return true;
    }
    uint32_t BitsLeft() const { return m_Bits - m_Position; }
    bool Read64(uint64_t& value)
    {
        if (m_Bits - m_Position < 64)
            return false;
        const uint32_t first = m_Position >> 3;
        // An unaligned 64-bit value touches nine bytes, so the fast path needs all nine stored. At
        // position 13, first is 1 and shift is 5: bytes 1 to 8 give 59 bits after the left shift,
        // and byte 9 shifted right by 3 fills the low 5. Closer to the end, two 32-bit peeks are
        // joined instead.
        if (first + 9u <= m_Stored)
        {
            uint64_t word;
            memcpy(&word, m_Data + first, 8);
            const uint32_t shift = m_Position & 7u;
            value = ByteSwap64(word) << shift;
            if (shift != 0)
                value |= uint64_t(m_Data[first + 8]) >> (8u - shift);
        }
        else
            value = (PeekBitsAt(m_Data, m_Stored, m_Position, 32) << 32) | PeekBitsAt(m_Data, m_Stored, m_Position + 32, 32);
        m_Position += 64;
        return true;
    }
    bool ReadText(uint32_t characterLimit, dynamic_array<char>& bytes, uint32_t& length)
    {
        // The decoder works on the cursor's own position, so text needs no HandBack and TakeBack
        // around it.
        return DecodeStringAppendAt(m_Data, m_Bits, m_Position, characterLimit, bytes, length);
    }
    // Reads made through the returned stream do not move the cursor; TakeBack has to follow them,
    // or the same bits would be read again.
    BitStream& HandBack()
    {
        m_Stream.SetReadOffset(m_Position);
        return m_Stream;
    }
    void TakeBack() { m_Position = m_Stream.ReadOffset(); }

private:
    BitStream& m_Stream;
    const uint8_t* m_Data;
    uint32_t m_Stored;
    uint32_t m_Bits;
    uint32_t m_Position = 0;
};

void AlignWriteToByte(BitStream& stream)
{
    while ((stream.BitsUsed() & 7u) != 0)
        stream.Write0();
}

bool AlignReadToByte(BitStream& stream)
{
    // At offset 13 the inner term is 8 - 5 = 3, so three bits are skipped. At offset 16 it is 8,
    // which the outer mask turns into 0, so an aligned stream stays put.
    return stream.IgnoreBits((8u - (stream.ReadOffset() & 7u)) & 7u);
}

void WriteDouble(BitStream& stream, double value)
{
    uint64_t bits = 0;
    // Copying the bit pattern instead of converting the value lets NaNs and negative zero survive
    // the trip.
    memcpy(&bits, &value, sizeof(bits));
    stream.WriteU64(bits);
}

bool ReadDouble(BitStream& stream, double& value)
{
    uint64_t bits = 0;
    if (!stream.ReadU64(bits))
        return false;
    memcpy(&value, &bits, sizeof(value));
    return true;
}

Table::Table() = default;

void Table::Clear()
{
    m_Columns.clear();
    m_Rows.clear();
    m_Cells.clear();
    m_Bytes.clear();
}

uint32_t Table::AddColumn(const char* name, ColumnType type)
{
    Column& column = m_Columns.emplace_back();
    // A name longer than 31 characters is cut without notice. The name must not be null, because
    // strlen reads it.
    column.name.assign(name, std::min<size_t>(strlen(name), kMaxColumnNameLength));
    column.type = type;
    return uint32_t(m_Columns.size() - 1);
}

uint32_t Table::AddRow(uint32_t id)
{
    Row& row = m_Rows.emplace_back();
    row.id = id;
    // The row starts where the cell array now ends, which is why all its cells must be added
    // before the next AddRow.
    row.firstCell = uint32_t(m_Cells.size());
    return uint32_t(m_Rows.size() - 1);
}

Table::CarriedCell& Table::NewCell(uint32_t column)
{
    // Needs at least one row, since the count of the last one is raised. The returned reference
    // lasts only until the next cell is appended, as growth may move the array.
    CarriedCell& cell = m_Cells.emplace_back();
    cell.column = column;
    m_Rows.back().cellCount++;
    return cell;
}

void Table::SetNumber(uint32_t column, double value)
{
    CarriedCell& cell = NewCell(column);
    cell.value.isEmpty = false;
    cell.value.number = value;
}

void Table::SetText(uint32_t column, std::string_view text)
{
    SetBytes(column, text.data(), uint32_t(text.size()));
    // Replaces the plain length stored by SetBytes: a text of 5 characters gets number 6 while
    // dataLength stays 5.
    m_Cells.back().value.number = double(text.size() + 1);
}

void Table::SetBytes(uint32_t column, const void* data, uint32_t length)
{
    CarriedCell& cell = NewCell(column);
    cell.value.isEmpty = false;
    cell.value.number = double(length);
    // An offset stays valid when m_Bytes grows and moves, where a pointer would not. For the same
    // reason data must not point into this table's own byte store.
    cell.value.dataOffset = uint32_t(m_Bytes.size());
    cell.value.dataLength = length;
    const size_t at = m_Bytes.size();
    m_Bytes.resize_uninitialized(at + length);
    if (length != 0)
        memcpy(m_Bytes.data() + at, data, length);
}

void Table::SetEmpty(uint32_t column)
{
    (void)NewCell(column);
}

const Table::Cell* Table::GetCell(uint32_t rowIndex, uint32_t column) const
{
    const Row& row = m_Rows[rowIndex];
    // Searching from the back makes the last of several cells for one column win; if that one is
    // empty the result is null, even when an earlier one had a value. The pointer returned refers
    // into m_Cells and does not outlive changes to it.
    for (uint32_t i = row.cellCount; i > 0; --i)
    {
        const CarriedCell& carried = m_Cells[row.firstCell + i - 1];
        if (carried.column == column)
            return carried.value.isEmpty ? nullptr : &carried.value;
    }
    return nullptr;
}

bool Table::SortRowsById()
{
    // Only the row records move; their firstCell indexes still point at the right cells. The rows
    // end up sorted even when false is returned, with equal identifiers in no particular order.
    // Afterwards, call AddRow before setting further cells, because the last row may be a
    // different one.
    std::sort(m_Rows.begin(), m_Rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
    for (size_t i = 1; i < m_Rows.size(); ++i)
        if (m_Rows[i].id == m_Rows[i - 1].id)
            return false;
    return true;
}

void Table::WriteCellValue(BitStream& stream, ColumnType type, bool isEmpty, double number, const void* data, uint32_t length)
{
    stream.WriteBit(isEmpty);
    if (isEmpty)
        return;
    switch (type)
    {
        case kColumnNumber:
            WriteDouble(stream, number);
            break;
        case kColumnText:
            EncodeString(static_cast<const char*>(data), length, kCellTextLimit, stream);
            break;
        case kColumnBytes:
            stream.WriteU32(length);
            // Has to mirror the AlignReadToByte call in ReadCellValue. Both count from the start
            // of their stream, so writer and reader must reach this point at the same offset
            // within a byte.
            AlignWriteToByte(stream);
            stream.WriteBytes(data, length);
            break;
    }
}

void Table::Serialize(BitStream& stream) const
{
    stream.WriteU32(uint32_t(m_Columns.size()));
    for (const Column& column : m_Columns)
    {
        EncodeString(column.name.c_str(), uint32_t(column.name.size()), 65535, stream);
        stream.WriteU8(column.type);
    }
    stream.WriteU32(uint32_t(m_Rows.size()));
    for (const Row& row : m_Rows)
    {
        stream.WriteU32(row.id);
        stream.WriteU32(row.cellCount);
        for (uint32_t i = 0; i < row.cellCount; ++i)
        {
            const CarriedCell& carried = m_Cells[row.firstCell + i];
            // The index and the flag bit that WriteCellValue puts first form the 33 bits
            // Deserialize reads in one step.
            stream.WriteU32(carried.column);
            const Cell& cell = carried.value;
            WriteCellValue(stream, GetCellType(carried.column), cell.isEmpty, cell.number, m_Bytes.data() + cell.dataOffset, cell.dataLength);
        }
    }
}

bool Table::ReadCellValue(RowCursor& cursor, ColumnType type, Cell& cell)
{
    cell.isEmpty = false;
    switch (type)
    {
        case kColumnNumber:
            break;  // numbers are read by the row loop itself, never here
        case kColumnText:
        {
            cell.dataOffset = uint32_t(m_Bytes.size());
            const bool read = cursor.ReadText(kCellTextLimit, m_Bytes, cell.dataLength);
            cell.number = double(cell.dataLength + 1);
            return read;
        }
        case kColumnBytes:
        {
            BitStream& stream = cursor.HandBack();
            uint32_t length = 0;
            const bool lengthRead = stream.ReadU32(length) && AlignReadToByte(stream);
            cursor.TakeBack();
            // The length is checked before any storage grows: with 80 bits unread, a block of more
            // than 10 bytes is refused.
            if (!lengthRead || length > kMaxByteBlock || length > stream.UnreadBits() / 8u)
                return false;
            cell.number = double(length);
            cell.dataOffset = uint32_t(m_Bytes.size());
            cell.dataLength = length;
            const size_t at = m_Bytes.size();
            // Grown by doubling: the blocks of a table are appended one after the other.
            if (at + length > m_Bytes.capacity())
                (void)m_Bytes.reserve(std::max<size_t>(at + length, m_Bytes.capacity() * 2));
            m_Bytes.resize_uninitialized(at + length);
            // The result of the reserve is ignored, so a growth that failed shows up here as a
            // size that did not change.
            if (m_Bytes.size() != at + length)
                return false;
            const bool read = stream.ReadBytes(m_Bytes.data() + at, length);
            cursor.TakeBack();
            return read;
        }
    }
    return false;
}

bool Table::Deserialize(BitStream& stream)
{
    Clear();
    uint32_t columnCount = 0;
    if (!stream.ReadU32(columnCount) || columnCount > kMaxColumns)
        return false;
    for (uint32_t i = 0; i < columnCount; ++i)
    {
        Column& column = m_Columns.emplace_back();
        // kColumnBytes is the highest type value; a new type has to be admitted here as well as in
        // both switches.
        if (!DecodeString(stream, kColumnNameLimit, column.name) || !stream.ReadU8(column.type) || column.type > kColumnBytes)
        {
            Clear();
            return false;
        }
    }
    uint32_t rowCount = 0;
    if (!stream.ReadU32(rowCount) || rowCount > kMaxRows)
    {
        Clear();
        return false;
    }
    // The rows are read through a cursor held in locals: the stores into the table would
    // otherwise make every read fetch the stream's position again.
    RowCursor cursor(stream);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        uint64_t id = 0;
        uint64_t cellCount = 0;
        if (!cursor.Read(32, id) || !cursor.Read(32, cellCount))
        {
            Clear();
            return false;
        }
        (void)AddRow(uint32_t(id));
        // Every carried cell takes at least 33 bits: room for the cells that the bits left can
        // hold is made at once, and a count beyond it fails at the stream's end.
        const uint32_t room = uint32_t(std::min<uint64_t>(cellCount, cursor.BitsLeft() / 33u));
        // With 330 bits left and a claimed count of 1000, room is 10 and the loop gives up at the
        // eleventh cell.
        const size_t first = m_Cells.size();
        if (first + room > m_Cells.capacity() && !m_Cells.reserve(std::max<size_t>(first + room, m_Cells.capacity() * 2)))
        {
            Clear();
            return false;
        }
        // Cells are written into reserved space past the array's current size, and the size
        // catches up only after the row is complete.
        CarriedCell* const cells = m_Cells.data() + first;  // the byte store grows, the cells do not
        const Column* const columns = m_Columns.data();
        uint32_t carried = 0;
        for (; carried < uint32_t(cellCount); ++carried)
        {
            // The column index and the empty flag.
            uint64_t head = 0;
            // Testing against room first keeps every store inside the reserved space. A head of 7
            // (binary 111) means column 3, empty.
            if (carried == room || !cursor.Read(33, head))
                break;
            const uint64_t column = head >> 1;
            if (column >= columnCount)
                break;
            CarriedCell& cell = cells[carried];
            cell.column = uint32_t(column);
            // The slot is raw memory, so every field needs a value before the cell counts as part
            // of the table.
            cell.value = Cell();
            if ((head & 1u) != 0)
                continue;
            cell.value.isEmpty = false;
            const ColumnType type = ColumnType(columns[column].type);
            // Numbers, most of a host list, are read here; texts and blocks through their calls.
            uint64_t bits = 0;
            if (type != kColumnNumber ? !ReadCellValue(cursor, type, cell.value) : !cursor.Read64(bits))
                break;
            if (type == kColumnNumber)
                memcpy(&cell.value.number, &bits, sizeof(bits));
        }
        // Each break above leaves carried below the claimed count, so this one test catches them
        // all.
        if (carried != uint32_t(cellCount))
        {
            Clear();
            return false;
        }
        m_Cells.resize_uninitialized(first + carried);
        m_Rows.back().cellCount = carried;
    }
    // Leaves the stream just past the table, so that whatever follows can be read.
    cursor.HandBack();
    // A repeated identifier makes the table unreadable; the order the rows arrived in is kept.
    // Rows that arrive in rising order (as a server sends them) need no sorted copy to show it.
    bool rising = true;
    // Strictly rising identifiers also prove that none repeats.
    for (size_t i = 1; i < m_Rows.size() && rising; ++i)
        rising = m_Rows[i - 1].id < m_Rows[i].id;
    if (rising)
        return true;
    dynamic_array<uint32_t> ids(kMemNetwork);
    ids.reserve(m_Rows.size());
    for (const Row& row : m_Rows)
        ids.push_back(row.id);
    // Sorting a copy brings equal identifiers together: 5, 3, 5 becomes 3, 5, 5 and is refused,
    // while 9, 3, 5 passes and its rows keep that order.
    std::sort(ids.begin(), ids.end());
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i] == ids[i - 1])
        {
            Clear();
            return false;
        }
    return true;
}
} // namespace raklite
