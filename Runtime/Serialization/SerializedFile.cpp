/*
 * Turns a block source into tables of types, objects, scripts and external files, then fills
 * objects from their byte ranges on request. Open and OpenFromMemory wrap their input in a reader
 * and meet in OpenFromSource, which fixes the readable length and hands over to ReadHeader; that
 * checks the header, loads the metadata block whole and parses it in the file's byte order.
 * ReadObject finds the table entry by binary search and chooses between streaming the bytes and
 * going through the stored type tree. An open call must succeed before the tables can be relied
 * on, since lookups use the indices in them unchecked.
 */
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/CacheReaderBase.h"
#include "Runtime/Transfer/FileCacher.h"
#include "Runtime/Transfer/ResourceImageFile.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializationSizeMismatch.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/TypeTree.h"
#include <algorithm>
#include <cstring>

namespace serializedfile
{
const char kEngineVersion[] = "2017.2.0b11";

bool IsSupportedBuildTarget(int32_t target)
{
    switch (target)
    {
        case 2: case 3: case 4: case 5: case 17: case 19: case 21: case 24: case 25: case 27:
            return true;
        default:
            return false;
    }
}
}

namespace
{
// Growing the list adds a block and leaves the earlier ones in place: index 1030 lies in block 1,
// slot 6.
const uint32_t kExternalBlockSize = 1024;
// Objects read from the built-in resource files are hidden and not saved.
const uint32_t kBuiltinResourceHideFlags = 0x3F;

// Shifting byte by byte makes the result independent of the host's byte order and of alignment: 00
// 00 00 11 gives 17. The casts come before the shifts so that a top byte of 0x80 or more is not
// shifted into an int's sign bit.
uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// A missing record counts as id -1, so entries without a class can be compared by id like the
// others.
int32_t PersistentIDOf(const RTTI* type)
{
    return type != nullptr ? type->persistentTypeID : -1;
}

// Classes whose ids changed: objects stored under the old id read as the new class.
int32_t ReplacementClassID(int32_t id)
{
    // 0 means the id has no replacement, and callers test for it. One lookup is enough, because no
    // replacement id is itself listed as an old id.
    switch (id)
    {
        case 241: return 240;
        case 243: return 273;
        case 245: return 272;
        case 1011: case 1012: return 319;
        case 1046: case 1052: case 1053: case 1054: return 1055;
        default: return 0;
    }
}

// Looks for an existing record first and asks the type manager to create one only when there is
// none, so a replacement id need not be known beforehand.
const RTTI* TypeForFixedID(int32_t id)
{
    const RTTI* type = FindTypeByPersistentID(id);
    return type != nullptr ? type : TypeManager::Get()->FindOrCreateTypeByPersistentID(id);
}
}

// ---- Life -----------------------------------------------------------------------------------------

SerializedFile* SerializedFile::Create(MemLabelIdentifier label)
{
    // The file object itself comes from kMemSerialization whatever label is passed, and Release
    // deletes it with that same label. The passed label serves the tables, the external blocks and
    // the reader.
    return TOVAN_NEW(SerializedFile, kMemSerialization)(label);
}

SerializedFile::SerializedFile(MemLabelIdentifier label)
    : m_Types(label), m_Objects(label), m_ScriptTypes(label), m_ExternalBlocks(label), m_Label(label), m_EngineVersion(label)
{
}

SerializedFile::~SerializedFile()
{
    for (TypeTableEntry& entry : m_Types)
        TOVAN_DELETE(entry.tree, kMemTypeTree);
    for (uint32_t i = 0; i < m_ExternalBlocks.size(); ++i)
    {
        ExternalFileReference* block = m_ExternalBlocks[i];
        // AddExternalReference constructs all 1024 slots of a block at once, so all are destroyed
        // here, including those past m_ExternalCount.
        for (uint32_t j = 0; j < kExternalBlockSize; ++j)
            block[j].~ExternalFileReference();
        TOVAN_FREE(m_Label, block);
    }
    TOVAN_DELETE(m_Reader, m_Label);
    FreeResourceImages();
}

void SerializedFile::FreeResourceImages()
{
    DestroyResourceImages(m_ResourceImages);
}

void SerializedFile::Retain()
{
    // Relaxed order is enough: the caller already holds a reference, so the count cannot drop to 0
    // meanwhile.
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void SerializedFile::Release()
{
    // fetch_sub answers the count before the decrement, so 1 marks the last reference.
    // Acquire-release order makes what other threads wrote before their own Release visible to the
    // thread that destroys the file.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SerializedFile* self = this;
        TOVAN_DELETE(self, kMemSerialization);
    }
}

core::string SerializedFile::GetPathName() const
{
    // Empty as long as no reader is attached, which is also the state after Open could not find
    // the file.
    return m_Reader != nullptr ? m_Reader->GetPathName() : core::string();
}

// ---- Opening --------------------------------------------------------------------------------------

SerializedFileLoadResult SerializedFile::Open(const char* path, const ResourceImageGroup& images, uint64_t cacheSize, int32_t readerFlags,
                                              uint32_t options, uint32_t baseOffset, int64_t length)
{
    FileCacher* source = TOVAN_NEW(FileCacher, m_Label)(m_Label, path, cacheSize, (readerFlags & kSerializedFileReadAhead) != 0);
    if (!source->FileWasFound())
    {
        // The source is not attached yet, so it has to be deleted here; later failures leave it to
        // the destructor. The images are taken over even on this path, so the caller gives them up
        // whatever the result.
        TOVAN_DELETE(source, m_Label);
        m_ResourceImages = images;
        Fail("the file cannot be opened");
        return kSerializedFileLoadFailed;
    }
    return OpenFromSource(source, images, options, baseOffset, length);
}

SerializedFileLoadResult SerializedFile::OpenFromMemory(const uint8_t* data, uint64_t size, uint32_t options, uint32_t baseOffset, int64_t length)
{
    CacheReaderBase* source = TOVAN_NEW(ByteArrayCacheReader, m_Label)(data, size);
    return OpenFromSource(source, ResourceImageGroup(), options, baseOffset, length);
}

SerializedFileLoadResult SerializedFile::OpenFromSource(CacheReaderBase* source, const ResourceImageGroup& images, uint32_t options, uint32_t baseOffset,
                                                        int64_t length)
{
    // A file is opened once: a second call would overwrite m_Reader and lose the first reader.
    // Source and images are stored before any check, so each failure below leaves them to the
    // destructor.
    Assert(m_Reader == nullptr);
    m_Reader = source;
    m_ResourceImages = images;
    uint64_t diskLength = source->GetFileLength();
    // The limit applies to the whole disk file, even when baseOffset and length select a small
    // part of it.
    if (diskLength > serializedfile::kMaxFileSize)
    {
        core::string path = source->GetPathName();
        ErrorStringFormat("Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s (%llu bytes) cannot be loaded by "
                          "the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their "
                          "serialized size e.g. limiting the maximum texture sizes.",
                          FormatBytes(int64_t(diskLength)).c_str(), (unsigned long long)diskLength, path.c_str(),
                          FormatBytes(int64_t(serializedfile::kMaxFileSize)).c_str(), (unsigned long long)serializedfile::kMaxFileSize);
        Fail("the disk file is larger than 4 GB");
        return kSerializedFileLoadTooLarge;
    }
    // A stated length beyond the disk file cannot be read.
    m_ReadableLength = length < 0 || uint64_t(length) > diskLength ? diskLength : uint64_t(length);
    m_Options = options | kSerializedFileLoadedFromFile;
    m_BigEndian = (options & kSerializedFileBigEndianOption) != 0;
    m_BaseOffset = baseOffset;
    return ReadHeader();
}

SerializedFileLoadResult SerializedFile::ReadHeader()
{
    using namespace serializedfile;
    // The sum is taken in 64 bits, so a base offset near 0xFFFFFFFF cannot wrap round and pass.
    // With a base of 4096 the readable length must be at least 4116.
    if (m_ReadableLength <= 19 || uint64_t(m_BaseOffset) + kHeaderSize > m_ReadableLength)
    {
        Fail("the file is too short for a header");
        return kSerializedFileLoadFailed;
    }
    uint8_t bytes[kHeaderSize];
    ReadFileCache(*m_Reader, bytes, m_BaseOffset, kHeaderSize);
    // Failed reads show in the reader's counter, so it is checked before the bytes are
    // interpreted.
    if (m_Reader->GetFailedReadCount() != 0)
    {
        Fail("the file cannot be read");
        return kSerializedFileLoadFailed;
    }
    // Four words fill bytes 0 to 15 and the byte order sits at 16; bytes 17 to 19 are not used.
    // The words are big-endian even when the metadata is not.
    m_Header.metadataSize = ReadBigEndian32(bytes);
    m_Header.fileSize = ReadBigEndian32(bytes + 4);
    m_Header.version = ReadBigEndian32(bytes + 8);
    m_Header.dataOffset = ReadBigEndian32(bytes + 12);
    m_Header.endianness = bytes[16];
    const Header& h = m_Header;

    if (h.metadataSize == 0xFFFFFFFFu || h.version <= uint32_t(kInvalidFormatVersion))
    {
        Fail("invalid header");
        return kSerializedFileLoadFailed;
    }
    if (h.version > uint32_t(kNewestFormatVersion))
    {
        Fail("the format version is newer than this player reads");
        return kSerializedFileLoadTooNew;
    }
    // The unsigned checks above leave 2 to 17 here, so the cast is exact; a word such as
    // 0x80000000 was already refused as too new instead of turning negative.
    int32_t version = int32_t(h.version);
    // fileSize counts from the base offset but m_ReadableLength from the start of the disk file,
    // so the base is added before they are compared: base 100 and file size 500 end at 600.
    uint64_t fileEnd = uint64_t(m_BaseOffset) + h.fileSize;
    uint64_t metadataStart;
    uint32_t metadataSize;
    uint32_t dataOffset;
    uint64_t endOfObjectData;
    uint8_t endianness;
    if (version >= kMetadataAfterHeaderVersion)
    {
        // These bounds also limit the metadata allocation below: with a file size of 1000, at most
        // 980 bytes of metadata fit behind the header.
        if (h.fileSize == 0 || h.fileSize == 0xFFFFFFFFu || h.fileSize < h.dataOffset || fileEnd > m_ReadableLength ||
            uint64_t(kHeaderSize) + h.metadataSize > h.fileSize)
        {
            Fail("header sizes do not fit the file");
            return kSerializedFileLoadFailed;
        }
        endianness = h.endianness;
        metadataStart = uint64_t(m_BaseOffset) + kHeaderSize;
        metadataSize = h.metadataSize;
        dataOffset = h.dataOffset;
        // Counted from the start of the serialized file, as byteStart is, and not from the start
        // of the disk file.
        endOfObjectData = h.fileSize;
    }
    else
    {
        // A metadata size of 0 is refused because the byte order takes one byte of the block.
        // Together with the second test this keeps the subtractions below from wrapping.
        if (h.metadataSize == 0 || h.fileSize < h.metadataSize || fileEnd > m_ReadableLength)
        {
            Fail("header sizes do not fit the file");
            return kSerializedFileLoadFailed;
        }
        // The metadata block ends the file; its first byte is the byte order.
        uint64_t blockStart = fileEnd - h.metadataSize;
        // With base 0, file size 1000 and metadata size 200, the byte order is read at 800, the
        // remaining 199 bytes start at 801, and the object data ends at 800.
        ReadFileCache(*m_Reader, &endianness, blockStart, 1);
        metadataStart = blockStart + 1;
        metadataSize = h.metadataSize - 1;
        dataOffset = 0;
        endOfObjectData = h.fileSize - h.metadataSize;
    }
    if (endianness > 1)
    {
        Fail("invalid endianness byte");
        return kSerializedFileLoadFailed;
    }
    // The file's own byte order replaces the one the open options gave.
    m_BigEndian = endianness == 1;

    // The size can be 0 here: a newer header may state 0, and an older block of size 1 holds just
    // the byte order. One byte is then allocated so that the parser still gets a real buffer, with
    // size 0.
    uint8_t* metadata = static_cast<uint8_t*>(TOVAN_MALLOC(kMemSerialization, metadataSize != 0 ? metadataSize : 1));
    ReadFileCache(*m_Reader, metadata, metadataStart, metadataSize);
    bool ok = m_Reader->GetFailedReadCount() == 0;
    if (!ok)
        Fail("the file cannot be read");
    else if (m_BigEndian)
        ok = ReadMetadata<true>(version, dataOffset, metadata, metadataSize, endOfObjectData);
    else
        ok = ReadMetadata<false>(version, dataOffset, metadata, metadataSize, endOfObjectData);
    // The buffer is freed on success and failure alike, so nothing ReadMetadata stores may point
    // into it.
    TOVAN_FREE(kMemSerialization, metadata);
    if (!ok)
        return kSerializedFileLoadFailed;
    // Has to follow the metadata, because recognising an old terrain script needs the script types
    // and the external references.
    ApplyClassIDReplacements();
    m_FailureReason = "";
    return kSerializedFileLoadSucceeded;
}

// Moves single objects to another type entry and leaves the old entry in the table, so other type
// indices stay valid.
void SerializedFile::ApplyClassIDReplacements()
{
    static const uint32_t kDefaultResourcesGUID[4] = {0, 0, 14, 0};
    for (ObjectTableEntry& object : m_Objects)
    {
        const TypeTableEntry& entry = m_Types[object.typeIndex];
        int32_t id = PersistentIDOf(entry.type);
        int32_t replacement = ReplacementClassID(id);
        if (replacement == 0 && id == serializedfile::kMonoBehaviourPersistentID && entry.scriptTypeIndex >= 0)
        {
            // Terrain was once a script of the default resources.
            const ScriptTypeReference& script = m_ScriptTypes[size_t(entry.scriptTypeIndex)];
            // File index 0 is this file and has no external entry; index 1 is external reference
            // 0, hence the subtraction below.
            if (script.fileIndex >= 1 && script.localIdentifier == 12000)
            {
                const ExternalFileReference& external = GetExternalReference(uint32_t(script.fileIndex - 1));
                // Either the guid or the path is enough to recognise the file.
                if (memcmp(external.guid.data, kDefaultResourcesGUID, sizeof(kDefaultResourcesGUID)) == 0 ||
                    external.path == "library/tovan default resources")
                    replacement = serializedfile::kTerrainPersistentID;
            }
        }
        // The two -1 arguments ask for an entry without a script and with no entry to copy from:
        // one with the same class and flags is reused, otherwise one is added without a stored
        // tree. The call can append to m_Types, so `entry` must not be used after it.
        if (replacement != 0)
            object.typeIndex = uint32_t(FindOrAddType(TypeForFixedID(replacement), entry.flags, -1, -1));
    }
}

// Answers the index of an entry with the same class id, flags and script, or appends one. The
// search is skipped when currentIndex names an entry of another class: if that entry has id -1 and
// the caller asks for 114, a new entry is appended even if an equal one exists.
int32_t SerializedFile::FindOrAddType(const RTTI* type, uint8_t flags, int16_t scriptTypeIndex, int32_t currentIndex)
{
    int32_t id = PersistentIDOf(type);
    bool searchExisting = currentIndex < 0 || PersistentIDOf(m_Types[size_t(currentIndex)].type) == id;
    if (searchExisting)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const TypeTableEntry& entry = m_Types[i];
            if (PersistentIDOf(entry.type) == id && entry.flags == flags && entry.scriptTypeIndex == scriptTypeIndex)
                return int32_t(i);
        }
    }
    TypeTableEntry added;
    added.type = type;
    added.flags = flags;
    added.scriptTypeIndex = scriptTypeIndex;
    if (currentIndex >= 0)
    {
        const TypeTableEntry& current = m_Types[size_t(currentIndex)];
        static const Hash128 kZero;
        // A current entry whose type hash equals a default-constructed one passes on neither hash
        // nor tree.
        if (memcmp(current.typeHash.bytes, kZero.bytes, 16) != 0)
        {
            added.typeHash = current.typeHash;
            if (current.tree != nullptr)
            {
                // The tree is copied, not shared, because the destructor deletes the tree of each
                // entry and would delete a shared one twice.
                TypeTree* copy = TOVAN_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
                const dynamic_array<TypeTreeNode>& nodes = current.tree->GetNodes();
                const dynamic_array<char>& strings = current.tree->GetStrings();
                copy->GetNodesForWriting().assign(nodes.data(), nodes.data() + nodes.size());
                copy->GetStringsForWriting().assign(strings.data(), strings.data() + strings.size());
                added.tree = copy;
            }
        }
    }
    // `current` refers into m_Types, so everything needed from it is copied before this append can
    // move the table. The new entry's treeState is still -1, so no earlier comparison result
    // carries over.
    m_Types.push_back(added);
    return int32_t(m_Types.size() - 1);
}

// ---- External references ---------------------------------------------------------------------------

int32_t SerializedFile::AddExternalReference(const ExternalFileReference& reference)
{
    // True for the first reference and after each full block: at a count of 1024 block 1 is made,
    // the reference goes to its slot 0 and the answer is 1025. Constructing the whole block here
    // lets the code below assign to a slot that is already a valid object.
    if (m_ExternalCount % kExternalBlockSize == 0)
    {
        void* memory = TOVAN_MALLOC(m_Label, sizeof(ExternalFileReference) * kExternalBlockSize);
        ExternalFileReference* block = static_cast<ExternalFileReference*>(memory);
        for (uint32_t j = 0; j < kExternalBlockSize; ++j)
            new (block + j) ExternalFileReference();
        m_ExternalBlocks.push_back(block);
    }
    ExternalFileReference& slot = m_ExternalBlocks[m_ExternalCount / kExternalBlockSize][m_ExternalCount % kExternalBlockSize];
    slot.path.assign(reference.path.c_str(), reference.path.size());
    slot.kind = reference.kind;
    slot.guid = reference.guid;
    // The increment comes first, so the first reference gets file index 1, leaving 0 for this
    // file. Subtract 1 before passing the answer to GetExternalReference.
    return int32_t(++m_ExternalCount);
}

const ExternalFileReference& SerializedFile::GetExternalReference(uint32_t index) const
{
    Assert(index < m_ExternalCount);
    return m_ExternalBlocks[index / kExternalBlockSize][index % kExternalBlockSize];
}

// ---- Lookups ---------------------------------------------------------------------------------------

const ObjectTableEntry* SerializedFile::FindObject(int64_t localIdentifier) const
{
    // Depends on m_Objects being ascending by identifier. lower_bound stops at the first entry not
    // below the one sought, so equality must still be tested: among 2, 5 and 9, a search for 6
    // lands on 9 and answers null. The pointer refers into the table and holds only while the
    // table is unchanged.
    const ObjectTableEntry* begin = m_Objects.begin();
    const ObjectTableEntry* end = m_Objects.end();
    const ObjectTableEntry* it = std::lower_bound(begin, end, localIdentifier,
                                                  [](const ObjectTableEntry& e, int64_t id) { return e.localIdentifier < id; });
    return it != end && it->localIdentifier == localIdentifier ? it : nullptr;
}

bool SerializedFile::IsAvailable(int64_t localIdentifier) const
{
    return FindObject(localIdentifier) != nullptr;
}

const RTTI* SerializedFile::GetType(int64_t localIdentifier) const
{
    const ObjectTableEntry* entry = FindObject(localIdentifier);
    return entry != nullptr ? m_Types[entry->typeIndex].type : nullptr;
}

const RTTI* SerializedFile::GetTypeChecked(int64_t localIdentifier) const
{
    const ObjectTableEntry* entry = FindObject(localIdentifier);
    Assert(entry != nullptr);
    // The second test avoids dereferencing null should execution go on after the assert; the next
    // three lookups do the same.
    return entry != nullptr ? m_Types[entry->typeIndex].type : nullptr;
}

uint32_t SerializedFile::GetByteStart(int64_t localIdentifier) const
{
    const ObjectTableEntry* entry = FindObject(localIdentifier);
    Assert(entry != nullptr);
    return entry != nullptr ? entry->byteStart : 0;
}

uint32_t SerializedFile::GetByteSize(int64_t localIdentifier) const
{
    const ObjectTableEntry* entry = FindObject(localIdentifier);
    Assert(entry != nullptr);
    // 0 can also be a real size, so it does not tell an absent identifier; IsAvailable does.
    return entry != nullptr ? entry->byteSize : 0;
}

const TypeTree* SerializedFile::GetTypeTree(int64_t localIdentifier) const
{
    const ObjectTableEntry* entry = FindObject(localIdentifier);
    Assert(entry != nullptr);
    return entry != nullptr ? m_Types[entry->typeIndex].tree : nullptr;
}

bool SerializedFile::GetObjectInfo(int64_t localIdentifier, const RTTI*& type, ScriptTypeReference& script, MemLabelIdentifier& label) const
{
    // For an absent identifier the three outputs keep the caller's values.
    const ObjectTableEntry* entry = FindObject(localIdentifier);
    if (entry == nullptr)
        return false;
    const TypeTableEntry& typeEntry = m_Types[entry->typeIndex];
    type = typeEntry.type;
    script = ScriptTypeReference{-1, 0};
    if (typeEntry.scriptTypeIndex >= 0)
        script = m_ScriptTypes[size_t(typeEntry.scriptTypeIndex)];
    label = m_Label;
    return true;
}

int64_t SerializedFile::GetHighestLocalIdentifier() const
{
    // The ascending order puts the highest identifier last; 0 stands for an empty table.
    return m_Objects.empty() ? 0 : m_Objects.back().localIdentifier;
}

void SerializedFile::GetAllLocalIdentifiers(dynamic_array<int64_t>& out) const
{
    // Appends behind what the caller's array already holds, in ascending order.
    out.reserve(out.size() + m_Objects.size());
    for (const ObjectTableEntry& entry : m_Objects)
        out.push_back(entry.localIdentifier);
}

void SerializedFile::GetProducibleLocalIdentifiers(dynamic_array<int64_t>& out) const
{
    for (const ObjectTableEntry& entry : m_Objects)
    {
        const RTTI* type = m_Types[entry.typeIndex].type;
        if (type != nullptr && type->factory != nullptr)
            out.push_back(entry.localIdentifier);
    }
}

// Sees just the class id, not a file's script references, so an old terrain script comes back as
// class 114 here, while ApplyClassIDReplacements would turn it into terrain.
const RTTI* SerializedFile::GetReplacementType(const RTTI* type)
{
    if (type == nullptr || type->persistentTypeID < 0)
        return nullptr;
    int32_t replacement = ReplacementClassID(type->persistentTypeID);
    return TypeForFixedID(replacement != 0 ? replacement : type->persistentTypeID);
}

// ---- Reading objects --------------------------------------------------------------------------------

bool SerializedFile::ReadObject(int64_t localIdentifier, int32_t loadMode, bool persistent, const TypeTree** storedTree, bool* readThroughTypeTree,
                                Object& object)
{
    // Both outputs are cleared before the lookup, so they are defined even when the identifier is
    // absent.
    if (readThroughTypeTree != nullptr)
        *readThroughTypeTree = false;
    if (storedTree != nullptr)
        *storedTree = nullptr;
    const ObjectTableEntry* entry = FindObject(localIdentifier);
    if (entry == nullptr)
        return false;
    TypeTableEntry& type = m_Types[entry->typeIndex];

    // The running class's tree is generated and compared once per type entry.
    if (m_TypeTreesEnabled && type.treeState == -1 && type.treeComparable)
    {
        TypeTree* current = TOVAN_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        GenerateObjectTypeTree(object, *current, m_Options | kGeneratingTypeTreeForComparison);
        // An entry without a stored tree also gets state 1; the null test below still keeps it off
        // the stored tree path.
        type.treeState = type.tree != nullptr && CompareTypeTrees(type.tree->Root(), current->Root()) ? 0 : 1;
        TOVAN_DELETE(current, kMemTypeTree);
    }

    object.SetIsPersistent(persistent);
    uint32_t flags = m_Options | kReadWriteFromSerializedFile;
    if (m_BigEndian)
        flags |= kSwapEndianess;
    if (loadMode == 1)
        flags |= kThreadedSerialization;

    bool read;
    // Any state but 0 goes through the stored tree: 1 is a known difference, and -1 means nothing
    // was compared, so equal layouts cannot be assumed. What remains has an equal tree or none.
    // Little-endian data is then streamed either way, big-endian data only with an equal tree,
    // which tells where to swap bytes.
    if (type.tree != nullptr && type.treeState != 0)
    {
        read = ReadThroughStoredTree(*entry, type, flags, object);
        if (readThroughTypeTree != nullptr)
            *readThroughTypeTree = true;
    }
    else if (!m_BigEndian)
        read = ReadStreamed(*entry, flags, false, object);
    else if (type.tree != nullptr)
        read = ReadStreamed(*entry, flags, true, object);
    else
    {
        // Without a stored tree nothing says the big-endian bytes have the running layout.
        ErrorStringObjectFormat(object.GetInstanceID(), "Cannot read object %lld of '%s': the file is big-endian and stores no type tree for its type.",
                                (long long)localIdentifier, GetPathName().c_str());
        read = false;
    }

    // Set after a failed read too. The type entry keeps ownership, so the pointer must not outlive
    // the file.
    if (storedTree != nullptr)
        *storedTree = type.tree;
    // Comes after the transfer, so nothing the read does to the hide flags can undo it.
    if (m_Options & kSerializedFileIsBuiltinResources)
        object.SetHideFlags(kBuiltinResourceHideFlags);
    return read;
}

bool SerializedFile::ReadStreamed(const ObjectTableEntry& entry, uint32_t flags, bool swapBytes, Object& object)
{
    StreamedBinaryRead transfer(flags, object.GetMemoryLabel(), swapBytes);
    CachedReader& cache = transfer.GetCachedReader();
    // byteStart does not include the base offset, and the 64-bit sum cannot wrap: base 4096 and
    // start 200 give 4296.
    uint64_t start = uint64_t(m_BaseOffset) + entry.byteStart;
    cache.InitRead(*m_Reader, start, entry.byteSize);
    cache.SetResourceImages(m_ResourceImages);
    object.TransferStreamedRead(transfer);
    uint64_t consumed = cache.End() - start;
    // The layouts were taken as equal, so a difference either way is reported: for an entry of 48
    // bytes, 44 consumed is as wrong as 52. The result stays true, because the object keeps what
    // was read.
    if (consumed != entry.byteSize)
        ReportSerializationSizeMismatch(object.GetType(), entry.byteSize, int64_t(consumed), &object);
    return true;
}

bool SerializedFile::ReadThroughStoredTree(const ObjectTableEntry& entry, const TypeTableEntry& type, uint32_t flags, Object& object)
{
    uint64_t start = uint64_t(m_BaseOffset) + entry.byteStart;
    SafeBinaryRead transfer;
    // The reader is bound to the object's own range: a stored tree that asks for more reads zeros
    // instead of the next object's bytes.
    CachedReader& cache = transfer.Init(type.tree->Root(), start, entry.byteSize, flags, object.GetMemoryLabel());
    cache.InitRead(*m_Reader, start, entry.byteSize);
    cache.SetResourceImages(m_ResourceImages);
    // Resetting first gives a field the stored tree does not hold its reset value instead of
    // whatever the object held before.
    object.Reset();
    transfer.ReadObject(object);
    uint64_t consumed = transfer.End();
    // Unlike ReadStreamed, this reports only an overrun: for 48 stored bytes, 52 is reported and
    // 40 is not, since the running class need not read each stored field.
    if (consumed > entry.byteSize)
        ReportSerializationSizeMismatch(object.GetType(), entry.byteSize, int64_t(consumed), &object);
    return true;
}
