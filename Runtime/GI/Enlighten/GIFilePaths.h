#pragma once
// Where a GI data file lies and how it is opened. A file is named by the hash of the data it
// holds: the first two hex digits, "/", the 32 hex digits, ".", the extension. A folder inside
// "archive:/" whose file is missing is looked up again two folders up, in "Lightmaps".
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"

class File;

// With an empty extension neither the dot nor anything after it is added.
core::string GetGIFilePath(const Hash128& hash, const core::string& extension);
// Opens for reading. A relative folder is taken from the game's data folder (from the engine's
// current directory when there is none). Unless quiet, a failure logs "Failed opening GI file at relative path:
// '<relative>'. Absolute path: '<last path tried>'.". The file stays closed on failure.
bool OpenGIFile(File& file, const core::string& folder, const core::string& relativePath, bool quiet);
bool MoveGIFile(const core::string& from, const core::string& to);

// Flavours of the kit's data and their names: 1 "sse", 5 "neo", 0 "ref", any other "nil".
const char* GetGIDataFlavourName(int32_t flavour);
// As above, with -1 (the player's own flavour) also giving "sse".
const char* GetGIDataFlavourNameForPlatform(int32_t flavour);
int32_t GetGIDataFlavourForPlatform(int32_t platform);

namespace Enlighten
{
struct InputWorkspace;
struct RadSystemCore;
struct RadProbeSetCore;
}
// The flavour name of the object's first data block; "ref" for a null pointer.
const char* GetInputWorkspaceFlavourName(const Enlighten::InputWorkspace* object);
const char* GetRadSystemCoreFlavourName(const Enlighten::RadSystemCore* object);
const char* GetRadProbeSetCoreFlavourName(const Enlighten::RadProbeSetCore* object);
