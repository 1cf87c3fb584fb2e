#pragma once
// Random-access views of one byte range that the media readers parse: a range of a local file
// read on demand, a range of a local file held in memory, or the body of a URL downloaded whole.
// Positions are relative to the range's start; a read never goes past its end (0 at or past
// it). A source has no lock: the reader uses it from one thread at a time.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class FileHandle;
class MkvReaderAdapter;

class VideoMediaByteSource
{
public:
    virtual ~VideoMediaByteSource() = default;
    // Size 0 means up to the end.
    virtual bool Open(const char* path, uint64_t offset, uint64_t size) = 0;
    virtual uint64_t Read(uint64_t count, void* destination) = 0;
    virtual uint64_t ReadAt(uint64_t position, uint64_t count, void* destination) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPosition() = 0;
};

// Reads through a file handle on demand. Paths that come from data are confined to the data
// folder, mounted archives and the engine's caches; any other path is refused with an error.
class VideoMediaFileSource final : public VideoMediaByteSource
{
public:
    VideoMediaFileSource();
    ~VideoMediaFileSource() override;
    bool Open(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t count, void* destination) override;
    uint64_t ReadAt(uint64_t position, uint64_t count, void* destination) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() override { return m_File ? m_Size : 0; }
    uint64_t GetPosition() override;

private:
    void Close();
    FileHandle* m_File = nullptr;
    core::string m_AbsolutePath;
    uint64_t m_Size = 0;
    uint64_t m_Offset = 0;
};

// Bytes held in memory: the base of the memory and URL sources, and a source over bytes a caller
// already has.
class VideoMediaBufferSource : public VideoMediaByteSource
{
public:
    VideoMediaBufferSource() : m_Bytes(kMemVideo) {}
    // Holds a copy of the bytes; Open is not needed afterwards.
    void Assign(const uint8_t* data, uint64_t size);
    bool Open(const char*, uint64_t, uint64_t) override { return !m_Bytes.empty(); }
    uint64_t Read(uint64_t count, void* destination) override;
    uint64_t ReadAt(uint64_t position, uint64_t count, void* destination) override;
    bool Seek(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    uint64_t GetSize() override { return m_Bytes.size(); }
    uint64_t GetPosition() override { return m_Position; }

protected:
    dynamic_array<uint8_t> m_Bytes;
    uint64_t m_Position = 0;
};

// Reads the whole range of a confined local file into memory at once; false on a short read or
// an empty range.
class VideoMediaMemorySource final : public VideoMediaBufferSource
{
public:
    bool Open(const char* path, uint64_t offset, uint64_t size) override;
};

// Downloads a URL's body through a web request, waiting on the calling thread (which must not be
// one the request's own steps need) for at most kVideoUrlOpenTimeoutSeconds. Only a completed
// request with a success code counts, and a body over the size limit is refused.
class VideoMediaUrlSource final : public VideoMediaBufferSource
{
public:
    bool Open(const char* url, uint64_t offset, uint64_t size) override;
};

const double kVideoUrlOpenTimeoutSeconds = 30.0;
// The largest URL body a video source holds in memory (default 1 GiB).
void SetVideoUrlSourceSizeLimit(uint64_t bytes);
uint64_t GetVideoUrlSourceSizeLimit();

// Picks the source for a path: a URL scheme other than "file:" gets the URL source, anything else
// the file source. The source becomes the adapter's even when its open fails; a null path answers
// false at once.
bool OpenVideoMediaByteSource(MkvReaderAdapter& adapter, const char* path, uint64_t offset, uint64_t size);
// True for a path that gets the URL source.
bool IsVideoMediaUrl(const char* path);
// A local media path may name only what the game owns (the data folder, mounted archives, the
// engine's caches); any other is refused with one logged error.
bool IsVideoMediaPathAllowed(const char* path);
