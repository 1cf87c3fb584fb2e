#pragma once
// One open serialized file: it validates the header, reads the whole metadata once into tables,
// and then fills objects on request through their transfer functions, straight from the bytes
// when the stored layout equals the running class's (either byte order), field by field through
// the stored type tree otherwise. It also answers the persistent manager's questions about the
// file's objects. Every index, count and byte range the metadata holds is checked against its
// table or the bytes that remain when the metadata loads, so later lookups need no checks.
//
// Lifetime: made with SerializedFile::Create, shared through Retain/Release; the last Release
// destroys it. One thread at a time opens it or reads objects from it (the persistent manager
// holds its stream lock); only the reference count is atomic.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Serialization/SerializedFileFormat.h"

class CacheReaderBase;
class Object;
class TypeTree;
template<bool kSwap> class SerializedFileMetadataParser;

// Results of opening.
enum SerializedFileLoadResult : int32_t
{
    kSerializedFileLoadSucceeded = 0,
    kSerializedFileLoadTooNew = 1,    // format version above the newest this player reads
    kSerializedFileLoadTooLarge = 2,  // disk file above 0xFFFFFFFF bytes
    kSerializedFileLoadFailed = -1,   // invalid or unreadable
};

// Open options this reader interprets (the rest travel into the transfer flags of each read).
enum : uint32_t
{
    kSerializedFileLoadedFromFile = 0x100,   // always added
    kSerializedFileBigEndianOption = 0x200,  // the byte order until the header is read
    kSerializedFileIsBuiltinResources = 0x1000000, // no engine version check; objects get hide flags 0x3F
};

// Reader flags of SerializedFile::Open.
enum : int32_t
{
    kSerializedFileReadAhead = 1,
};

class SerializedFile
{
public:
    static SerializedFile* Create(MemLabelIdentifier label = kMemSerialization);
    void Retain();
    // The release that brings the count to 0 destroys the file.
    void Release();

    // Opens a file through the file system, read by a file cacher with blocks of `cacheSize`
    // bytes; readerFlags kSerializedFileReadAhead reads the next block ahead. `images` (may be
    // empty) pass to the file, which frees them with itself (LoadResourceImage makes them).
    // `length` -1 stands for the whole disk file; otherwise it is the end (counted from the disk
    // file's start) the serialized file may use.
    [[nodiscard]] SerializedFileLoadResult Open(const char* path, const ResourceImageGroup& images, uint64_t cacheSize, int32_t readerFlags,
                                                uint32_t options, uint32_t baseOffset = 0, int64_t length = -1);
    // Opens bytes in memory, which must outlive the file (not copied). Reported as "MemoryStream".
    [[nodiscard]] SerializedFileLoadResult OpenFromMemory(const uint8_t* data, uint64_t size, uint32_t options, uint32_t baseOffset = 0, int64_t length = -1);
    // Opens any block source; the file takes it over.
    [[nodiscard]] SerializedFileLoadResult OpenFromSource(CacheReaderBase* source, const ResourceImageGroup& images, uint32_t options,
                                                          uint32_t baseOffset = 0, int64_t length = -1);

    // Fills `object` (produced by the caller for this local identifier) from its bytes. Returns
    // false when the identifier is absent or the object could not be read at all (a big-endian
    // file without a stored tree for its type). A size mismatch is reported and the object keeps
    // what was read. `storedTree` receives the stored tree of the object's type (may be null).
    // `loadMode` 1 marks a read on a loading thread (references resolve the thread-safe way).
    [[nodiscard]] bool ReadObject(int64_t localIdentifier, int32_t loadMode, bool persistent, const TypeTree** storedTree, bool* readThroughTypeTree, Object& object);

    // Lookups by local identifier (binary search over the ascending object table).
    bool IsAvailable(int64_t localIdentifier) const;
    const ObjectTableEntry* FindObject(int64_t localIdentifier) const;
    // Null when absent (or when the type has no class).
    const RTTI* GetType(int64_t localIdentifier) const;
    // The identifier must be present.
    const RTTI* GetTypeChecked(int64_t localIdentifier) const;
    uint32_t GetByteStart(int64_t localIdentifier) const;
    uint32_t GetByteSize(int64_t localIdentifier) const;
    const TypeTree* GetTypeTree(int64_t localIdentifier) const;
    // False when absent. The script reference is (-1, 0) when the object's type has none.
    bool GetObjectInfo(int64_t localIdentifier, const RTTI*& type, ScriptTypeReference& script, MemLabelIdentifier& label) const;
    int64_t GetHighestLocalIdentifier() const;
    void GetAllLocalIdentifiers(dynamic_array<int64_t>& out) const;
    // Only those whose class has a factory.
    void GetProducibleLocalIdentifiers(dynamic_array<int64_t>& out) const;

    // The record a stored type stands for today (renamed class ids replaced); null for none.
    static const RTTI* GetReplacementType(const RTTI* type);

    // Appends a copy; answers its file index (the new count).
    int32_t AddExternalReference(const ExternalFileReference& reference);
    uint32_t GetExternalReferenceCount() const { return m_ExternalCount; }
    // index 0 .. count - 1 (file index minus 1). An entry never moves once appended.
    const ExternalFileReference& GetExternalReference(uint32_t index) const;

    const dynamic_array<TypeTableEntry>& GetTypes() const { return m_Types; }
    const dynamic_array<ObjectTableEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    // Split-off entries for the objects of one stored type that differ in flags or script.
    int32_t FindOrAddType(const RTTI* type, uint8_t flags, int16_t scriptTypeIndex, int32_t currentIndex);

    int32_t GetFormatVersion() const { return m_Header.version; }
    const serializedfile::Header& GetHeader() const { return m_Header; }
    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return m_TypeTreesEnabled; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetBaseOffset() const { return m_BaseOffset; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }
    core::string GetPathName() const;
    // The companion images read beside the file (slot 0 ".resG", slot 1 ".res"); empty slots are null.
    const ResourceImageGroup& GetResourceImages() const { return m_ResourceImages; }
    // Why the last open failed, for tools and tests; the open itself logs only what the format's
    // messages say.
    const char* GetFailureReason() const { return m_FailureReason; }

    bool IsExplicitlyLoaded() const { return m_ExplicitlyLoaded; }
    void SetExplicitlyLoaded(bool loaded) { m_ExplicitlyLoaded = loaded; }

private:
    explicit SerializedFile(MemLabelIdentifier label);
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;
    template<class T> friend void DeleteWithLabel(T* ptr, MemLabelIdentifier label);

    template<bool kSwap> friend class SerializedFileMetadataParser;

    SerializedFileLoadResult ReadHeader();
    // One instance per byte order; the swapping one reads big-endian files.
    template<bool kSwap>
    [[nodiscard]] bool ReadMetadata(int32_t version, uint32_t dataOffset, const uint8_t* data, uint32_t size, uint64_t endOfObjectData);
    bool Fail(const char* reason)
    {
        m_FailureReason = reason;
        return false;
    }
    void ApplyClassIDReplacements();
    [[nodiscard]] bool ReadThroughStoredTree(const ObjectTableEntry& entry, const TypeTableEntry& type, uint32_t flags, Object& object);
    [[nodiscard]] bool ReadStreamed(const ObjectTableEntry& entry, uint32_t flags, bool swapBytes, Object& object);
    void FreeResourceImages();

    dynamic_array<TypeTableEntry> m_Types;
    dynamic_array<ObjectTableEntry> m_Objects;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    // Blocks of kExternalBlockSize entries, so an entry never moves.
    dynamic_array<ExternalFileReference*> m_ExternalBlocks;
    uint32_t m_ExternalCount = 0;
    MemLabelIdentifier m_Label;
    uint32_t m_BaseOffset = 0;
    uint64_t m_ReadableLength = 0;
    serializedfile::Header m_Header;
    bool m_BigEndian = false;
    uint32_t m_Options = 0;
    bool m_TypeTreesEnabled = false;
    int32_t m_BuildTarget = -2;
    core::string m_EngineVersion;
    CacheReaderBase* m_Reader = nullptr;
    ResourceImageGroup m_ResourceImages;
    bool m_ExplicitlyLoaded = false;
    const char* m_FailureReason = "";
    std::atomic<int32_t> m_ReferenceCount{1};
};
