// The reader-opening helpers: a reader of the detected (or given) kind, opened, or null.
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaKind.h"

namespace
{
// Takes over the reader: a failed open destroys it here, so callers get either an opened reader or
// null and have nothing to free. A null reader passes straight through.
VideoMediaReader* OpenedOrNull(VideoMediaReader* reader, bool opened)
{
    if (reader && !opened)
    {
        DestroyVideoMedia(reader);
        return nullptr;
    }
    return reader;
}

VideoMediaReader* OpenOfKind(int32_t kind, const core::string& path, char mode, const VideoMediaDescription* request)
{
    VideoMediaReader* reader = CreateVideoMedia(kind);
    // The && skips the open when no reader could be made; OpenedOrNull then sees null and destroys
    // nothing.
    return OpenedOrNull(reader, reader && reader->OpenPath(path, mode, request));
}

VideoMediaReader* OpenByPath(const core::string& path, char mode)
{
    return OpenOfKind(DetectMediaKind(path), path, mode, nullptr);
}

template <int32_t Kind>
VideoMediaReader* OpenKindForRead(const core::string& path, const VideoMediaDescription* request)
{
    return OpenOfKind(Kind, path, 'r', request);
}

// The description parameter is there so that both templates fit one function pointer type; it is
// ignored and null is passed on.
template <int32_t Kind>
VideoMediaReader* OpenKindForWrite(const core::string& path, const VideoMediaDescription*)
{
    return OpenOfKind(Kind, path, 'w', nullptr);
}
} // namespace

// Two entries per kind, read before write, so an entry is twice the kind's place, plus one for
// write: Ogg Theora, in place 1, has entries 2 and 3.
const FixedKindMediaOpener kFixedKindMediaOpeners[kFixedKindMediaOpenerCount] = {
    OpenKindForRead<kVideoMediaPlatform>,   OpenKindForWrite<kVideoMediaPlatform>, OpenKindForRead<kVideoMediaOggTheora>,
    OpenKindForWrite<kVideoMediaOggTheora>, OpenKindForRead<kVideoMediaWebM>,      OpenKindForWrite<kVideoMediaWebM>,
};

VideoMediaReader* OpenMediaReaderForRead(const core::string& path)
{
    return OpenByPath(path, 'r');
}

VideoMediaReader* OpenMediaReaderForWrite(const core::string& path)
{
    return OpenByPath(path, 'w');
}

VideoMediaReader* CreateMediaReader(int32_t kind, const core::string& path, uint64_t offset, uint64_t size, const VideoMediaDescription* request)
{
    VideoMediaReader* reader = CreateVideoMedia(kind);
    return OpenedOrNull(reader, reader && reader->OpenRange(path, offset, size, 'r', request));
}

void DestroyMediaReader(VideoMediaReader* reader)
{
    DestroyVideoMedia(reader);
}
