#pragma once
// The kit's lightweight-database table: named, typed columns and rows of cells, with the bit-level
// form in which a table travels (a query reply). Column types: 0 number (a double), 1 text, 2 byte
// block. A row keeps only the cells its sender carried; a position it did not carry reads as empty.
//
// A table from the network is outside input: the reader refuses a column count above 10,000, a row
// count above 100,000, a repeated row identifier, a byte block above 10,000,000 bytes or beyond the
// message, a column index outside the columns, an unknown column type and a message that ends early.
// Nothing is allocated from the counts in the header beyond what the message's bits can carry:
// storage grows with the cells read and with room for the cells the bits left can hold, so a
// hostile header costs no more memory than the message itself.
#include <cstdint>
#include <string_view>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

namespace raklite
{
class BitStream;

enum ColumnType : uint8_t
{
    kColumnNumber = 0,
    kColumnText = 1,
    kColumnBytes = 2,
};

class Table
{
public:
    static constexpr uint32_t kMaxColumns = 10000;
    static constexpr uint32_t kMaxRows = 100000;
    static constexpr uint32_t kMaxByteBlock = 10000000;
    // Column names are kept to this many characters.
    static constexpr uint32_t kMaxColumnNameLength = 31;

    struct Column
    {
        core::string name{kMemNetwork};
        uint8_t type = kColumnNumber;
    };
    // One cell: empty, or a number, or text or bytes held in the table's byte store.
    struct Cell
    {
        bool isEmpty = true;
        double number = 0.0;  // text: its length plus the terminating zero; bytes: their count
        uint32_t dataOffset = 0;
        uint32_t dataLength = 0;
    };
    struct Row
    {
        uint32_t id = 0;
        uint32_t firstCell = 0;
        uint32_t cellCount = 0;
    };

    Table();

    void Clear();
    uint32_t AddColumn(const char* name, ColumnType type);
    // Appends a row; its cells follow through the Set calls (on this last row only).
    uint32_t AddRow(uint32_t id);
    void SetNumber(uint32_t column, double value);
    void SetText(uint32_t column, std::string_view text);
    void SetBytes(uint32_t column, const void* data, uint32_t length);
    void SetEmpty(uint32_t column);

    uint32_t GetColumnCount() const { return uint32_t(m_Columns.size()); }
    const Column& GetColumn(uint32_t index) const { return m_Columns[index]; }
    uint32_t GetRowCount() const { return uint32_t(m_Rows.size()); }
    const Row& GetRow(uint32_t index) const { return m_Rows[index]; }
    // The cell at a column position of a row, or null when the row did not carry it (or carried
    // it empty). A position carried twice reads as its last value.
    const Cell* GetCell(uint32_t rowIndex, uint32_t column) const;
    ColumnType GetCellType(uint32_t column) const { return ColumnType(m_Columns[column].type); }
    std::string_view CellData(const Cell& cell) const
    {
        return std::string_view(m_Bytes.data() + cell.dataOffset, cell.dataLength);
    }
    // Puts the rows in ascending row-identifier order; false when an identifier repeats.
    [[nodiscard]] bool SortRowsById();

    // The travelling form: column count, columns (name, type), row count, rows (identifier, cell
    // count, then column index and value per cell).
    void Serialize(BitStream& stream) const;
    // Replaces the table with one read from the stream; false (and the table left empty) when the
    // form is refused. Rows stay in the order they arrived.
    [[nodiscard]] bool Deserialize(BitStream& stream);

    // One cell value as it travels: an empty flag, then by type a double, a text (limit 65535) or
    // a uint32 byte count, alignment to the next byte and the bytes.
    static void WriteCellValue(BitStream& stream, ColumnType type, bool isEmpty, double number, const void* data, uint32_t length);

private:
    struct CarriedCell
    {
        uint32_t column = 0;
        Cell value;
    };
    class RowCursor;
    CarriedCell& NewCell(uint32_t column);
    // A carried, not empty text or byte cell's value.
    [[nodiscard]] bool ReadCellValue(RowCursor& cursor, ColumnType type, Cell& cell);

    dynamic_array<Column> m_Columns{dynamic_array<Column>(kMemNetwork)};
    dynamic_array<Row> m_Rows{dynamic_array<Row>(kMemNetwork)};
    dynamic_array<CarriedCell> m_Cells{dynamic_array<CarriedCell>(kMemNetwork)};
    dynamic_array<char> m_Bytes{dynamic_array<char>(kMemNetwork)};
};

// Moves the write position to the next byte boundary (zero bits), or the read position past it.
void AlignWriteToByte(BitStream& stream);
[[nodiscard]] bool AlignReadToByte(BitStream& stream);
void WriteDouble(BitStream& stream, double value);
[[nodiscard]] bool ReadDouble(BitStream& stream, double& value);
} // namespace raklite
