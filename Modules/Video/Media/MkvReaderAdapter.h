#pragma once
// The container parser's view of one byte source, which the adapter owns: whole reads at a
// position, and the total length.
#include <cstdint>

class VideoMediaByteSource;

class MkvReaderAdapter
{
public:
    MkvReaderAdapter() = default;
    ~MkvReaderAdapter();
    MkvReaderAdapter(const MkvReaderAdapter&) = delete;
    MkvReaderAdapter& operator=(const MkvReaderAdapter&) = delete;

    // Takes ownership (allocated under the video label), destroying a source held before.
    void SetSource(VideoMediaByteSource* source);
    VideoMediaByteSource* GetSource() const { return m_Source; }

    // 0 when exactly `length` bytes were read into the buffer (also for length 0); -1 without a
    // source, for a negative position or length, or a short read.
    int Read(int64_t position, long length, uint8_t* buffer);
    // Both become the source's size; -1 without a source.
    int Length(int64_t* total, int64_t* available);
    void SeekToStart();

private:
    VideoMediaByteSource* m_Source = nullptr;
};
