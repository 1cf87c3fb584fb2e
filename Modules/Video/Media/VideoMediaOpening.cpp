// The reader-opening helpers: a reader of the detected (or given) kind, opened, or null.
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaKind.h"

namespace
{
VideoMediaReader* OpenedOrNull(VideoMediaReader* reader, bool opened)
{
    if (reader && !opened)
    {
        DestroyVideoMedia(reader);
        return nullptr;
    }
    return reader;
}

VideoMediaReader* OpenByPath(const core::string& path, char mode)
{
    VideoMediaReader* reader = CreateVideoMedia(DetectMediaKind(path));
    return OpenedOrNull(reader, reader && reader->OpenPath(path, mode, nullptr));
}
} // namespace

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
