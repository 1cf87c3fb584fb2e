#pragma once
// Render queue texts of shader tags ("Geometry+1", "Transparent-100", ...) to queue numbers.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// A copy with a-z turned into A-Z, under the source's memory label.
core::string MakeUpperCaseCopy(const core::string& text);

// A named base queue optionally followed by a signed offset; false (out untouched) when the text
// names no queue. Offsets far out of range clamp the result to the int32 range.
[[nodiscard]] bool ParseRenderQueue(const core::string& text, int32_t* out);
