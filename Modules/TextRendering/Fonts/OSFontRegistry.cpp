/*
 * Maps a family name and style to the file and face index that provide them, by opening the font
 * files under the font root with FreeType. The first lookup through GetOSFontMap builds the map:
 * it lists the files and passes them to RegisterOSFontFile, and EnterFace settles which face keeps
 * a key that several claim. Only paths and indices are kept, so OpenOSFontFace opens the face anew
 * for the caller's cache.
 */
#include "Modules/TextRendering/Fonts/OSFontRegistry.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cstring>
#include <map>
#include "Modules/TextRendering/Fonts/FontFaces.h"
#include "Modules/TextRendering/Fonts/FontNames.h"
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// A collection claiming more faces than this is not believed.
const FT_Long kMaxFacesPerFile = 1024;

struct OSFontFile
{
    core::string path{kMemFont};
    int32_t faceIndex = 0;
};

typedef std::map<FontRef, OSFontFile, std::less<FontRef>, stl_allocator<std::pair<const FontRef, OSFontFile>, kMemFont>> OSFontMap;
OSFontMap* s_OSFontMap = nullptr;

const char* CanonicalStyleName(int32_t style)
{
    // Indexed by the style bits: bold is 1 and italic 2, so 3 is both.
    static const char* const kNames[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return kNames[style & 3];
}

void BuildOSFontMap()
{
    FontNameList files(kMemFont);
    ListOSFontFiles(files);
    for (const core::string& path : files)
        RegisterOSFontFile(path.c_str());
}

OSFontMap& GetOSFontMap()
{
    if (s_OSFontMap == nullptr)
    {
        // The pointer is set before the build because RegisterOSFontFile enters faces into
        // s_OSFontMap and would otherwise make a map of its own.
        s_OSFontMap = TOVAN_NEW(OSFontMap, kMemFont)();
        BuildOSFontMap();
    }
    return *s_OSFontMap;
}

// Needs s_OSFontMap to exist. The first face of a key stays unless a later one bears the canonical
// name: if a family's "Light" and "Regular" faces both have style 0, "Regular" ends up registered
// whichever is read first.
void EnterFace(const FontRef& key, const core::string& path, int32_t faceIndex, const char* styleName)
{
    OSFontMap& map = *s_OSFontMap;
    OSFontMap::iterator found = map.find(key);
    if (found == map.end())
    {
        OSFontFile& file = map[key];
        file.path = path;
        file.faceIndex = faceIndex;
        return;
    }
    if (found->second.path == path && found->second.faceIndex == faceIndex)
        return;
    // A later face replaces an earlier one only when it carries the style's canonical name.
    if (std::strcmp(styleName, CanonicalStyleName(key.style)) == 0)
    {
        found->second.path = path;
        found->second.faceIndex = faceIndex;
    }
}
} // namespace

bool FontRef::operator<(const FontRef& other) const
{
    const size_t shorter = family.size() < other.family.size() ? family.size() : other.family.size();
    const int order = std::memcmp(family.data(), other.family.data(), shorter);
    if (order != 0)
        return order < 0;
    // Reached when the shorter name is a prefix of the longer or both are equal: "Noto" sorts
    // before "Noto Sans".
    if (family.size() != other.family.size())
        return family.size() < other.family.size();
    return style < other.style;
}

int32_t GetFaceStyle(const FT_FaceRec_* face)
{
    // FreeType has the bits the other way round, italic 1 and bold 2, so they are translated
    // rather than copied.
    return ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? kFontStyleItalic : 0) | ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? kFontStyleBold : 0);
}

void RegisterOSFontFile(const char* path)
{
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return;
    if (s_OSFontMap == nullptr)
        s_OSFontMap = TOVAN_NEW(OSFontMap, kMemFont)();
    const core::string filePath(path, kMemFont);
    // One until the first face has opened and told the real count; in a collection of 4, i then
    // runs from 0 to 3.
    FT_Long faceCount = 1;
    for (FT_Long i = 0; i < faceCount && i < kMaxFacesPerFile; ++i)
    {
        FT_Face face = nullptr;
        // A face that does not open ends the file: the count it would bound is no longer known.
        if (FT_New_Face(library, path, i, &face) != 0)
            break;
        faceCount = face->num_faces;
        // Bitmap-only faces and faces without a family name get no entry.
        if (face->family_name != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0)
        {
            const FontRef key(core::string(face->family_name, kMemFont), GetFaceStyle(face));
            EnterFace(key, filePath, int32_t(i), face->style_name != nullptr ? face->style_name : "");
        }
        FT_Done_Face(face);
    }
}

void GetOSInstalledFontNames(dynamic_array<core::string>& names)
{
    static const char* const kSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};
    for (const auto& entry : GetOSFontMap())
    {
        core::string name(entry.first.family, kMemFont);
        name.append(kSuffixes[entry.first.style & 3]);
        names.push_back(name);
    }
}

FT_FaceRec_* OpenOSFontFace(FaceCache& cache, const FontRef& key)
{
    OSFontMap& map = GetOSFontMap();
    OSFontMap::const_iterator found = map.find(key);
    if (found == map.end())
        return nullptr;
    // A reference into the cache, so the opened face is stored there. A face already cached is
    // returned without opening the file; a failed open leaves the entry null and a later call
    // tries again.
    FT_Face& entry = cache.faces[key];
    FT_Face face = nullptr;
    if (entry == nullptr && GetFreeTypeLibrary() != nullptr &&
        FT_New_Face(GetFreeTypeLibrary(), found->second.path.c_str(), found->second.faceIndex, &face) == 0)
        entry = face;
    return entry;
}

// The outputs are left untouched when the answer is false.
bool FindOSFontFile(const FontRef& key, core::string& path, int32_t& faceIndex)
{
    const OSFontMap& map = GetOSFontMap();
    OSFontMap::const_iterator found = map.find(key);
    if (found == map.end())
        return false;
    path = found->second.path;
    faceIndex = found->second.faceIndex;
    return true;
}

void DestroyOSFontMap()
{
    TOVAN_DELETE(s_OSFontMap, kMemFont);
    s_OSFontMap = nullptr;
}
