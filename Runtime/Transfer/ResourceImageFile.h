#pragma once
// Resource images: the companion files of a serialized file (its path plus ".resG" or ".res"),
// read whole into memory when the file is opened, so that its objects address their bytes by
// offset without further I/O. The stored references into them are 32-bit offsets, so a file
// larger than that cannot be meant and is refused before anything is allocated.
#include <cstdint>

struct ResourceImage;
struct ResourceImageGroup;

const uint64_t kMaxResourceImageSize = 0xFFFFFFFFull;

// Null (with "Resource image couldn't be loaded completely" logged) when the file cannot be read
// whole or is larger than kMaxResourceImageSize; null without a message when it does not exist.
ResourceImage* LoadResourceImage(const char* path);
void DestroyResourceImage(ResourceImage* image);

// Fills slot 0 from "<path>.resG" and slot 1 from "<path>.res" where those exist and read whole;
// slot 2 stays empty, and so does the slot of a companion that is missing or fails to load.
void LoadResourceImageCompanions(const char* path, ResourceImageGroup& group);
// Destroys every image of the group and empties its slots.
void DestroyResourceImages(ResourceImageGroup& group);
