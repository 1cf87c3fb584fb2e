/*
 * Sorts media paths by kind and estimates a bit rate for a picture size. DetectMediaKind tries the
 * extension table first and looks at the URL scheme only when no entry matches; the two path tests
 * build on its answer.
 */
#include "Modules/Video/Media/VideoMediaKind.h"

#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Strings/StringCompare.h"

namespace
{
struct ExtensionKind
{
    const char* extension;
    VideoMediaKind kind;
};

const ExtensionKind kExtensionKinds[] = {
    {"mov", kVideoMediaPlatform}, {"dv", kVideoMediaPlatform},   {"mp4", kVideoMediaPlatform},  {"m4v", kVideoMediaPlatform},
    {"mpg", kVideoMediaPlatform}, {"mpeg", kVideoMediaPlatform}, {"ogv", kVideoMediaOggTheora}, {"vp8", kVideoMediaWebM},
    {"webm", kVideoMediaWebM},    {"resource", kVideoMediaWebM},
};

// The extension without a URL query after it.
core::string ExtensionOf(const core::string& path)
{
    core::string extension = GetPathExtension(path);
    // Turns "webm?x=1" into "webm", which the table can match.
    const size_t query = extension.rfind('?');
    if (query != core::string::npos)
        extension.resize(query);
    return extension;
}
} // namespace

VideoMediaKind DetectMediaKind(const core::string& path)
{
    const core::string extension = ExtensionOf(path);
    if (!extension.empty())
    {
        for (const ExtensionKind& entry : kExtensionKinds)
        {
            if (StrICmp(extension.c_str(), entry.extension) == 0)
                return entry.kind;
        }
    }
    // Reached for a missing or unlisted extension: a remote URL goes to the platform, a local path
    // stays undetermined.
    if (HasURLScheme(path) && !StartsWithIgnoreCase(path.c_str(), "file://"))
        return kVideoMediaPlatform;
    return kVideoMediaUndetermined;
}

bool IsWebMMedia(const core::string& path)
{
    return DetectMediaKind(path) == kVideoMediaWebM;
}

bool IsUnpackedResourceFile(const core::string& path)
{
    // "resource" is in the table as WebM, so it has to be excluded separately.
    return StrICmp(GetPathExtension(path).c_str(), "resource") != 0 && DetectMediaKind(path) != kVideoMediaUndetermined;
}

int32_t EstimateVideoBitRate(int32_t width, int32_t height, int32_t quality)
{
    float base = 5400166.0f;
    if (quality == 0)
        base = 2300000.0f;
    else if (quality == 2)
        base = 8000000.0f;
    // Scales by area relative to 1920x1080 (2073600 pixels): 1280x720 at quality 1 gives about 2.4
    // million.
    const float scaled = base * (static_cast<float>(width) * static_cast<float>(height) / 2073600.0f);
    // Huge pictures would overflow the conversion.
    if (!(scaled < 2147483647.0f))
        return 2147483647;
    return static_cast<int32_t>(scaled);
}
