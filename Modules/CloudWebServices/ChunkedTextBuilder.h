#pragma once
// A long text assembled piece by piece in fixed-size blocks and joined once at the end, so that
// no byte is copied twice before the join. A writer keeps its own cursor and limit within the
// current block and asks NextSpan for more room when they meet:
//   char* limit = nullptr;
//   char* cursor = builder.NextSpan(limit, true);
//   ... while (cursor == limit) cursor = builder.NextSpan(limit, true); *cursor++ = c; ...
//   builder.NextSpan(cursor, false);   // records the last block's used size
//   builder.ToString(text);
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class ChunkedTextBuilder
{
public:
    ChunkedTextBuilder(size_t blockSize, MemLabelIdentifier label);
    ~ChunkedTextBuilder();
    ChunkedTextBuilder(const ChunkedTextBuilder&) = delete;
    ChunkedTextBuilder& operator=(const ChunkedTextBuilder&) = delete;

    // position: the writer's cursor or limit in the last block (null before the first block);
    // records the last block's used size from it. With needRoom, a full last block is closed and a
    // new one opened; position becomes the returned span's end. Answers the new cursor.
    char* NextSpan(char*& position, bool needRoom);
    // Joins the blocks into out (which keeps its label).
    void ToString(core::string& out) const;
    // Appends bytes through the span protocol (the writers' common case).
    void Append(char*& cursor, char*& limit, const char* data, size_t length);

    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct Block
    {
        char* data;
        size_t used;
        size_t capacity;
    };
    uint64_t m_ClosedSize = 0;
    size_t m_BlockSize;
    dynamic_array<Block> m_Blocks;
    MemLabelIdentifier m_Label;
};
