#pragma once
// Writes serialized files: the inverse of the reader, through the same transfer functions. Objects
// are written as they are added (streamed binary write in the file's byte order, references
// file-relative through the persistent manager's hooks); the type of each object's class is
// described by its generated type tree. Any format version the reader accepts can be written,
// so tests and the data-folder builder can produce every layout. Objects start at multiples of 8
// in the file.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/SerializedFileFormat.h"

class GenerateTypeTreeTransfer;
class Object;
class StreamedBinaryWrite;
class TypeTree;

// Fields stored after an object's own, in its tree and its data: the script data of a behaviour
// that a program without the scripting runtime writes from a native record of the same fields.
class SerializedTrailingFields
{
public:
    virtual ~SerializedTrailingFields() = default;
    virtual void Describe(GenerateTypeTreeTransfer& transfer) = 0;
    virtual void Write(StreamedBinaryWrite& transfer) = 0;
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(int32_t formatVersion = serializedfile::kNewestFormatVersion, bool bigEndian = false);
    ~SerializedFileWriter();
    SerializedFileWriter(const SerializedFileWriter&) = delete;
    SerializedFileWriter& operator=(const SerializedFileWriter&) = delete;

    void SetEngineVersion(const char* text) { m_EngineVersion = text; }
    void SetBuildTarget(int32_t target) { m_BuildTarget = target; }
    // Versions up to 12 always store trees; the flag applies from version 13 on.
    void SetTypeTreesEnabled(bool enabled) { m_TypeTreesEnabled = enabled; }

    // Writes the object's data now. Identifiers must be unique; they are sorted when the file is
    // written. The script type index (into AddScriptType's list) and flag byte go with the type.
    // Objects with trailing fields need a type of their own: give them a script type index.
    void AddObject(int64_t localIdentifier, Object& object, int16_t scriptTypeIndex = -1, uint8_t flags = 0,
                   SerializedTrailingFields* trailing = nullptr);
    // Answers the index objects use.
    int16_t AddScriptType(int32_t fileIndex, int64_t localIdentifier);
    // Answers the file index references into it use (1 for the first).
    int32_t AddExternalReference(const char* path, const GUID& guid, int32_t kind);
    // The index of the reference of that path (compared without case), added when missing.
    int32_t FindOrAddExternalReference(const ExternalFileReference& reference);

    // The whole file.
    void WriteToBytes(dynamic_array<uint8_t>& out) const;
    // Through the file system; false (with an error) when the file cannot be written.
    bool WriteToFile(const char* path) const;

private:
    struct Type
    {
        int32_t persistentTypeID;
        int16_t scriptTypeIndex;
        uint8_t flags;
        TypeTree* tree;
    };
    struct StoredObject
    {
        int64_t localIdentifier;
        uint32_t typeIndex;
        uint32_t dataStart; // in m_Data
        uint32_t dataSize;
    };

    // Byte starts are written as dataStart plus the object's place in the data.
    void WriteMetadata(dynamic_array<uint8_t>& out, uint32_t dataStart) const;

    int32_t m_Version;
    bool m_BigEndian;
    bool m_TypeTreesEnabled = true;
    int32_t m_BuildTarget = 5;
    core::string m_EngineVersion;
    dynamic_array<Type> m_Types;
    dynamic_array<StoredObject> m_Objects;
    dynamic_array<uint8_t> m_Data;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    dynamic_array<ExternalFileReference> m_Externals;
};
