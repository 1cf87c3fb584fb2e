#pragma once
// Which resource paths the asynchronous texture uploads may read. A stream path comes from a
// serialized file, possibly a downloaded one, so it must not reach an arbitrary local file that
// scripts could then read back as pixels.
#include "Runtime/Core/Containers/String.h"

// True for a path a mounted archive claims, a relative path that does not climb above its start
// with "..", or an absolute path inside the data folder (after removing "." and ".." segments).
bool IsAllowedUploadSourcePath(const core::string& path);
