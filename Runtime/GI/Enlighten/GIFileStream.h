#pragma once
// The kit's stream over an open engine file, with a 4,096-byte read window so that the many
// small reads of the kit's readers (counts, headers, block lengths) cost one file read per page;
// a reader that knows the file's size may instead preload it whole, in one file read. It lives
// on the reader's stack; the reader opens and closes the file.
#include <cstdint>
#include "External/GIKit/GeoStream.h"

class File;

class GIFileStream final : public Geo::IGeoStream
{
public:
    static const uint64_t kWindowSize = 4096;
    // The most one file read or write may move.
    static const uint64_t kMaxChunk = 536870912;

    // Files up to this size are preloaded whole; larger ones are read through the window.
    static const uint64_t kMaxPreload = 64ull << 20;

    explicit GIFileStream(File& file) : m_File(file) {}
    // Writes out what the window still buffers.
    ~GIFileStream() override;
    GIFileStream(const GIFileStream&) = delete;
    GIFileStream& operator=(const GIFileStream&) = delete;

    // Answers the number of whole elements delivered: a read that ends early sets the
    // end-of-data flag and leaves the ok flag set, and its partial element does not count.
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t elementCount) override;
    uint64_t GetPosition() const override { return m_Position; }
    // Only the position changes; the next read compares its range with the window.
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_EndOfData; }
    bool IsOk() const override { return m_Ok; }
    // Buffered in the same window; the player itself never writes GI data.
    uint64_t Write(const void* source, uint64_t elementSize, uint64_t elementCount) override;
    // Writes out what the window still buffers; false when that fails.
    bool Flush();
    // For reading only: the file's first `size` bytes read at once, after which reads are served
    // from memory. False (the stream unchanged, reads still work through the window) when the
    // size is above kMaxPreload, memory is short or the read fails.
    bool Preload(uint64_t size);

private:
    bool InWindow(uint64_t size) const { return m_Position >= m_WindowStart && m_Position + size <= m_WindowStart + m_WindowLength; }
    uint64_t ReadDirect(uint8_t* destination, uint64_t size, bool& failed);

    File& m_File;
    bool m_Ok = true;
    bool m_EndOfData = false;
    bool m_WindowDirty = false;  // the window holds bytes not yet written
    uint64_t m_Position = 0;
    uint64_t m_WindowStart = 0;
    uint64_t m_WindowLength = 0;
    uint8_t* m_Preloaded = nullptr;  // the whole file when preloaded
    uint64_t m_PreloadedLength = 0;
    uint8_t m_Buffer[kWindowSize];
};
