#pragma once
// Arbitrary text made usable as one file or folder name.
#include "Runtime/Core/Containers/String.h"

// Repairs a name typed by people (company and product names): leading spaces go, a trailing
// space or '.' and every forbidden character become '_'. A reserved device name before the
// first '.' (such as "con.txt") cannot be repaired and gives an empty string.
core::string MakeValidFileName(const core::string& name);

// Flattens a URL or path into one name: letters, digits and spaces stay, runs of '/' become
// '-', "%XX" escapes are decoded, a '?' ends the name, and every other byte becomes "_xx".
core::string EscapeURLAsFileName(const core::string& url);
