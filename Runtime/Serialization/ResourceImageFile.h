#pragma once
// Companion resource files (".resG", ".res") read whole into memory for the serialized file they
// belong to. The stored references into them are 32-bit offsets, so a file larger than that
// cannot be meant and is refused before anything is allocated.
#include <cstdint>

struct ResourceImage;

const uint64_t kMaxResourceImageSize = 0xFFFFFFFFull;

// Null (with "Resource image couldn't be loaded completely" logged) when the file cannot be read
// whole or is larger than kMaxResourceImageSize; null without a message when it does not exist.
ResourceImage* LoadResourceImage(const char* path);
void DestroyResourceImage(ResourceImage* image);
