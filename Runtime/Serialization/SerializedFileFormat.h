#pragma once
// The container every scene, asset and settings file is stored in: a 20-byte big-endian header,
// metadata in the file's byte order (engine version, build target, type table with optional type
// trees, object table, script type references, external references) and the objects' data.
// The format has versions 2 to 17; each field names the versions that hold it.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Hash/Hash128.h"

class TypeTree;
struct RTTI;

namespace serializedfile
{
const uint32_t kHeaderSize = 20;
const int32_t kNewestFormatVersion = 17;
// Version 1 never existed as a readable layout.
const int32_t kInvalidFormatVersion = 1;
// From this version on the metadata follows the header; before it, the metadata ends the file.
const int32_t kMetadataAfterHeaderVersion = 9;
// Files may not be larger than the 32-bit sizes and offsets of the format can describe.
const uint64_t kMaxFileSize = 0xFFFFFFFFull;

// The text this player's files carry; files without type trees must match it.
extern const char kEngineVersion[];
// The build targets whose files this player reads.
bool IsSupportedBuildTarget(int32_t target);

const int32_t kMonoBehaviourPersistentID = 114;
const int32_t kTerrainPersistentID = 218;

// The header's big-endian numbers and the endianness byte (for versions up to 8, the first byte of
// the metadata block at the end of the file).
struct Header
{
    uint32_t metadataSize = 0;
    uint32_t fileSize = 0;
    uint32_t version = 0;
    uint32_t dataOffset = 0;
    uint8_t endianness = 0;
};
}

// One entry of the type table. The entry owns its stored tree.
struct TypeTableEntry
{
    const RTTI* type = nullptr;
    Hash128 scriptHash;
    Hash128 typeHash;
    uint8_t flags = 0;
    // Cleared when the entry's class was taken from an object entry or the entry was split off
    // for an object: its stored tree then need not describe the class.
    uint8_t treeComparable = 1;
    int16_t scriptTypeIndex = -1;
    TypeTree* tree = nullptr;
    // -1 not compared yet, 0 equal to the running class's tree, 1 different.
    int32_t treeState = -1;
};

struct ObjectTableEntry
{
    int64_t localIdentifier = 0;
    // Relative to the start of the serialized file, the data offset already added.
    uint32_t byteStart = 0;
    uint32_t byteSize = 0;
    uint32_t typeIndex = 0;
};

struct ScriptTypeReference
{
    int32_t fileIndex = 0; // 0 this file, n >= 1 external reference n
    int64_t localIdentifier = 0;
    bool operator==(const ScriptTypeReference& o) const { return fileIndex == o.fileIndex && localIdentifier == o.localIdentifier; }
};

struct ExternalFileReference
{
    core::string path;
    int32_t kind = 0;
    // Four 32-bit words in the file's byte order.
    GUID guid;
};
