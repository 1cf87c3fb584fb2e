#pragma once
// The refusal a pixel read logs for a format it has no rule for.
inline constexpr const char* kGetPixelsFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
