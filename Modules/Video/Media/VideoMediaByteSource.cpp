/*
 * Opens a byte range of a file or URL and serves clamped reads from it. OpenVideoMediaByteSource
 * picks the source, hands it to the adapter and then opens it. The file source keeps a handle and
 * adds the range's start to each position, while the memory and URL sources fill a byte array once
 * and inherit their reads from the buffer source. BytesLeft does the clamping for them all. A
 * source must be opened, or given bytes by Assign, before its reads deliver anything.
 */
#include "Modules/Video/Media/VideoMediaByteSource.h"

#include <atomic>
#include <cstring>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Modules/Video/Media/MkvReaderAdapter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Files/FileHandle.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Atomic because one thread may change the limit while another is opening a URL; relaxed order is
// enough since no other data is published with it.
std::atomic<uint64_t> s_UrlSourceSizeLimit{1ull << 30};

// Clamps a read to what remains: size 100, position 90, count 20 gives 10. The position is tested
// first so that the subtraction cannot wrap below zero.
uint64_t BytesLeft(uint64_t size, uint64_t position, uint64_t count)
{
    if (position >= size)
        return 0;
    return count < size - position ? count : size - position;
}
} // namespace

void SetVideoUrlSourceSizeLimit(uint64_t bytes)
{
    s_UrlSourceSizeLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t GetVideoUrlSourceSizeLimit()
{
    return s_UrlSourceSizeLimit.load(std::memory_order_relaxed);
}

VideoMediaFileSource::VideoMediaFileSource() : m_AbsolutePath(kMemVideo) {}

VideoMediaFileSource::~VideoMediaFileSource()
{
    Close();
}

// A null m_File marks the closed state, so Open and the destructor can both call this whether or
// not a file is open.
void VideoMediaFileSource::Close()
{
    if (!m_File)
        return;
    m_File->Close();
    TOVAN_DELETE(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoMediaFileSource::Open(const char* path, uint64_t offset, uint64_t size)
{
    // The old file goes first, so a failed open leaves the source closed, with size 0, rather than
    // still serving the previous file.
    Close();
    if (!path || !IsVideoMediaPathAllowed(path))
        return false;
    FileHandle* file = TOVAN_NEW(FileHandle, kMemVideo)();
    const core::string absolute = ToAbsolutePath(core::string(path));
    if (!file->Open(absolute, kFileOpenRead, 0))
    {
        TOVAN_DELETE(file, kMemVideo);
        return false;
    }
    const uint64_t fileSize = file->GetSize();
    // A range past the file's end reads as empty rather than wrapping around.
    const uint64_t start = offset < fileSize ? offset : fileSize;
    // A size reaching past the end is cut down: in a file of 1000 bytes, offset 900 with size 200
    // leaves a range of 100.
    m_Size = size != 0 ? BytesLeft(fileSize, start, size) : fileSize - start;
    m_Offset = start;
    m_AbsolutePath = absolute;
    m_File = file;
    // Moves the handle to the range's start. It must follow the assignments above, because Seek
    // uses both m_File and m_Offset.
    Seek(0);
    return true;
}

uint64_t VideoMediaFileSource::Read(uint64_t count, void* destination)
{
    if (!m_File)
        return 0;
    // The handle itself knows nothing of the range's end, so the count is limited by the position
    // relative to the range.
    return m_File->Read(destination, BytesLeft(m_Size, GetPosition(), count));
}

uint64_t VideoMediaFileSource::ReadAt(uint64_t position, uint64_t count, void* destination)
{
    if (!m_File)
        return 0;
    // The position is checked against the range before m_Offset is added, so bytes of the file
    // behind the range stay out of reach.
    const uint64_t n = BytesLeft(m_Size, position, count);
    return n == 0 ? 0 : m_File->ReadAt(m_Offset + position, destination, n);
}

bool VideoMediaFileSource::Seek(uint64_t position)
{
    if (!m_File)
        return false;
    // A read of no bytes moves the handle's position.
    m_File->ReadAt(m_Offset + position, nullptr, 0);
    return true;
}

uint64_t VideoMediaFileSource::GetPosition()
{
    if (!m_File)
        return 0;
    const uint64_t position = m_File->GetPosition();
    // A handle standing before the range's start counts as position 0 instead of wrapping to a
    // huge number.
    return position > m_Offset ? position - m_Offset : 0;
}

void VideoMediaBufferSource::Assign(const uint8_t* data, uint64_t size)
{
    m_Bytes.assign(data, data + size);
    m_Position = 0;
}

uint64_t VideoMediaBufferSource::ReadAt(uint64_t position, uint64_t count, void* destination)
{
    const uint64_t n = BytesLeft(m_Bytes.size(), position, count);
    if (n != 0)
        std::memcpy(destination, m_Bytes.data() + position, n);
    return n;
}

uint64_t VideoMediaBufferSource::Read(uint64_t count, void* destination)
{
    const uint64_t n = ReadAt(m_Position, count, destination);
    // Advances by the bytes delivered, not those asked for, so the position stops at the end and
    // further reads give 0.
    m_Position += n;
    return n;
}

// Stricter than the file source, which shortens a range that is too long: in a file of 1000 bytes,
// offset 900 with size 200 fails here, while size 0 loads the last 100 bytes.
bool VideoMediaMemorySource::Open(const char* path, uint64_t offset, uint64_t size)
{
    m_Bytes.clear();
    m_Position = 0;
    if (!path || !IsVideoMediaPathAllowed(path))
        return false;
    FileHandle file;
    if (!file.Open(ToAbsolutePath(core::string(path)), kFileOpenRead, 0))
        return false;
    const uint64_t fileSize = file.GetSize();
    const uint64_t start = offset < fileSize ? offset : fileSize;
    const uint64_t length = size != 0 ? size : fileSize - start;
    // The range must lie inside the file: checked before the buffer is sized.
    if (length == 0 || length > fileSize - start)
        return false;
    m_Bytes.resize_uninitialized(length);
    const bool whole = file.ReadAt(start, m_Bytes.data(), length) == length;
    file.Close();
    if (!whole)
        m_Bytes.clear_dealloc();
    return whole;
}

// Polls the request until it is done, too late or too large, then copies the wanted range out of
// the handler's buffer. The offset and size apply to the downloaded body and do not reduce what is
// transferred.
bool VideoMediaUrlSource::Open(const char* url, uint64_t offset, uint64_t size)
{
    m_Bytes.clear();
    m_Position = 0;
    TovanWebRequest* request = GetWebRequestModule().CreateWebRequest();
    if (!request)
        return false;
    DownloadHandlerBuffer* handler = TOVAN_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    if (request->GetState() == kWebRequestCreated)
    {
        request->SetDownloadHandler(handler);
        request->SetUrl(url);
    }
    (void)request->Begin();
    // The request's steps run on the web request module's own workers and transfer thread; a
    // bounded wait keeps a caller that those workers wait for from blocking forever.
    const double deadline = GetWebRequestTimeNow() + kVideoUrlOpenTimeoutSeconds;
    // Read once, so that the polling, the final check and the message use the same number even if
    // the limit changes meanwhile.
    const uint64_t limit = GetVideoUrlSourceSizeLimit();
    bool refused = false;
    while (!request->IsDone())
    {
        // Testing the length during the transfer stops an oversized body early instead of after it
        // has all arrived.
        if (GetWebRequestTimeNow() > deadline || handler->GetDataLength() > limit)
        {
            refused = true;
            request->Abort();
            break;
        }
        Thread::Sleep(0.001);
    }
    const int64_t code = request->GetResponseCode();
    const bool succeeded = !refused && request->GetState() == kWebRequestDone && code >= 200 && code < 300;
    // Measured again because the body can grow between the last poll and completion; the limit is
    // therefore tested once more below.
    const uint64_t total = handler->GetDataLength();
    if (!succeeded || total > limit)
    {
        if (!refused)
            ErrorStringFormat("Video: the download of '%s' did not succeed (response code %lld)", url, static_cast<long long>(code));
        else
            ErrorStringFormat("Video: the download of '%s' took too long or was larger than %llu bytes", url, static_cast<unsigned long long>(limit));
    }
    else
    {
        // An offset past the body's end gives an empty range, which makes the open fail without a
        // logged error.
        const uint64_t start = offset < total ? offset : total;
        const uint64_t length = size != 0 ? BytesLeft(total, start, size) : total - start;
        if (length != 0)
            m_Bytes.assign(handler->GetData() + start, handler->GetData() + start + length);
    }
    // Released only after the copy above, which reads from the handler's buffer.
    handler->Release();
    request->Release();
    return !m_Bytes.empty();
}

bool IsVideoMediaPathAllowed(const char* path)
{
    if (IsConfinedPath(path))
        return true;
    ErrorStringFormat("Video: refusing to open '%s': the path leaves the game's data folder", path);
    return false;
}

bool IsVideoMediaUrl(const char* path)
{
    // A "file:" URL counts as local, so it takes the file source and its path check.
    return HasURLScheme(core::string(path)) && !StartsWithIgnoreCase(path, "file:");
}

bool OpenVideoMediaByteSource(MkvReaderAdapter& adapter, const char* path, uint64_t offset, uint64_t size)
{
    if (!path)
        return false;
    VideoMediaByteSource* source = nullptr;
    if (IsVideoMediaUrl(path))
        source = TOVAN_NEW(VideoMediaUrlSource, kMemVideo)();
    else
        source = TOVAN_NEW(VideoMediaFileSource, kMemVideo)();
    // Ownership passes before the open, so a failure needs no cleanup here: the adapter keeps the
    // unopened source, which reports size 0, until it is replaced or destroyed.
    adapter.SetSource(source);
    return source->Open(path, offset, size);
}
