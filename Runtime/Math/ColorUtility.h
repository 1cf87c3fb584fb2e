#pragma once
// Parsing colour names and hexadecimal colour texts, scaling packed channels and the RGBM
// encoding.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

struct ColorRGBA32;
struct ColorRGBAf;

// A colour name of the fixed table (any ASCII case) or "#" with 3, 4, 6 or 8 hex digits (one
// digit stands for itself written twice; without alpha digits a is 255). out is white opaque
// first and stays so on failure.
[[nodiscard]] bool ParseHtmlColor(const core::string& text, ColorRGBA32& out);
// min(((packed & mask) >> shift) · factor / 510, 255) << shift, unsigned 32-bit; 0 for a shift of
// 32 or more, which moves every bit out.
uint32_t ScaleColorChannel(uint32_t packed, uint32_t factor, uint32_t mask, uint32_t shift);
// (r·k, g·k, b·k, 1) with k = a·intensity / 65025.
ColorRGBAf PremultiplyColorIntensity(const ColorRGBA32& color, int32_t intensity);
// r, g, b divided by range, then by a multiplier m ≥ 0.02 rounded up to a whole 1/255 step that
// goes into alpha. A range of 0 gives infinities or NaN, which the byte conversion clamps (NaN
// gives 0).
ColorRGBA32 EncodeRGBM(const ColorRGBAf& color, int32_t range);
