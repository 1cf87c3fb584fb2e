#pragma once
// The registry of the operating system's scalable faces by family name and style, built once per
// process from the font files under the font root, and the key by which every font's faces are
// found. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct FT_FaceRec_;
struct FaceCache;

enum FontStyleBits : int32_t
{
    kFontStyleNormal = 0,
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
    kFontStyleBoldAndItalic = 3,
};

struct FontRef
{
    core::string family{kMemFont};
    int32_t style = kFontStyleNormal;

    FontRef() = default;
    FontRef(const core::string& name, int32_t s) : family(name, kMemFont), style(s) {}
    // Names byte by byte as unsigned characters, a prefix first; then the style.
    bool operator<(const FontRef& other) const;
};

// The style bits of a face from its FreeType style flags.
int32_t GetFaceStyle(const FT_FaceRec_* face);

// Enters the scalable faces of one font file (every face of a collection, at most 1024, up to
// the first that fails to open).
void RegisterOSFontFile(const char* path);
// Appends one display name per registered face in key order: the family, then " Bold",
// " Italic" or " Bold Italic".
void GetOSInstalledFontNames(dynamic_array<core::string>& names);
// Opens the registered face of the key into the cache; null when the key is not registered or
// the face does not open.
FT_FaceRec_* OpenOSFontFace(FaceCache& cache, const FontRef& key);
// The file and face index registered for the key; false when the key is not registered.
bool FindOSFontFile(const FontRef& key, core::string& path, int32_t& faceIndex);
// Frees the registry; the next lookup builds it again.
void DestroyOSFontMap();
