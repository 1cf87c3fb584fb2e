#pragma once
// The main window's icon: a PNG file decoded to RGBA rows and handed to the window system.
// A missing or undecodable file leaves the window without an icon, silently.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class WindowSystem;
struct WindowSystemWindow;

// Icons larger than this are refused before any pixel memory is taken.
constexpr uint32_t kMaxWindowIconSide = 4096;

enum class IconDecodeResult
{
    kDecoded,
    kUnreadable,
    kTooLarge,
};

// Decodes the PNG file to 8-bit RGBA rows of width × 4 bytes.
[[nodiscard]] IconDecodeResult DecodeIconPng(const char* path, dynamic_array<uint8_t>& pixels, uint32_t* width, uint32_t* height);
void ApplyWindowIcon(WindowSystem& system, WindowSystemWindow* window, const char* path);
