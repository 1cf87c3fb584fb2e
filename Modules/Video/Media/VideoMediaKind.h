#pragma once
// The container kind of a medium, decided from its path or URL (or stored in a clip), and the
// bit-rate estimate of an encoder's quality setting.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

enum VideoMediaKind : int32_t
{
    // QuickTime, DV, MPEG-4, MPEG, or a remote URL of no recognised type.
    kVideoMediaPlatform = 0,
    kVideoMediaOggTheora = 3,
    kVideoMediaWebM = 4,
    // No known extension on a local path or a "file://" URL: detect from the path later.
    kVideoMediaUndetermined = 6,
};

// By the last component's extension (a URL query cut off), ignoring case; without a known
// extension a remote URL is a platform container and anything else undetermined.
VideoMediaKind DetectMediaKind(const core::string& path);
bool IsWebMMedia(const core::string& path);
// The extension is not "resource" and the kind is determined.
bool IsUnpackedResourceFile(const core::string& path);

// Bits per second of a quality index (0 low, 1 medium, 2 high; others medium) at the picture size,
// scaled from 1920 x 1080.
int32_t EstimateVideoBitRate(int32_t width, int32_t height, int32_t quality);
