/*
 * Collects objects and the tables they refer to, then lays them out as a serialized file of a
 * chosen format version and byte order. Adding an object serializes it at once into one shared
 * data buffer and records its type, with a generated type tree, if no matching record exists.
 * Script types and external references go into tables of their own. Writing builds header,
 * metadata and object data in memory, in an order that depends on the version, and then stores the
 * result in a file if asked. Only what was added before a write appears in it, and writing leaves
 * the collected state unchanged.
 */
#include "Runtime/Serialization/SerializedFileWriter.h"
#include "Runtime/Core/Utilities/ByteWriter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Memory/Alignment.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include <algorithm>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include <algorithm>
#include <cstring>

namespace
{
// Applies to each object's start and, in older versions, to the start of the object data after the
// header.
const uint32_t kObjectAlignment = 8;

// Writes a node, its child count and then each child the same way, so a reader can rebuild the
// tree without stored depths. Version 2 has one extra field, written as 0, and version 3 lacks the
// index and the meta flag.
void WriteOldFormNode(ByteWriter& out, TypeTreeIterator node, int32_t version)
{
    const TypeTreeNode& n = node.GetNode();
    out.PutText(node.GetType());
    out.PutText(node.GetName());
    out.Put(n.m_ByteSize);
    if (version == 2)
        out.Put(int32_t(0));
    if (version != 3)
        out.Put(n.m_Index);
    out.Put(int32_t(n.m_IsArray));
    out.Put(int32_t(n.m_Version));
    if (version != 3)
        out.Put(n.m_MetaFlag);
    out.Put(int32_t(node.ChildCount()));
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        WriteOldFormNode(out, child, version);
}

// The header is big-endian whatever byte order the rest of the file has, so it does not go through
// ByteWriter. 0x00000102 becomes the bytes 00 00 01 02.
void PutBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

}

SerializedFileWriter::SerializedFileWriter(int32_t formatVersion, bool bigEndian)
    : m_Version(formatVersion), m_BigEndian(bigEndian), m_EngineVersion(serializedfile::kEngineVersion),
      m_Types(kMemSerialization), m_Objects(kMemSerialization), m_Data(kMemSerialization), m_ScriptTypes(kMemSerialization), m_Externals(kMemSerialization)
{
}

SerializedFileWriter::~SerializedFileWriter()
{
    // The records hold plain pointers to trees allocated in AddObject, and this is where they are
    // freed.
    for (Type& type : m_Types)
        TOVAN_DELETE(type.tree, kMemTypeTree);
}

// Serializes the object right away, so later changes to it do not reach the file. trailing may be
// null; otherwise its fields follow the object's own, both in the tree and in the data.
void SerializedFileWriter::AddObject(int64_t localIdentifier, Object& object, int16_t scriptTypeIndex, uint8_t flags,
                                     SerializedTrailingFields* trailing)
{
    int32_t id = object.GetType()->persistentTypeID;
    uint32_t typeIndex = 0;
    // Class, script index and flags together identify a type record. The tree comes from the first
    // object with that combination, so later ones must have the same layout, trailing fields
    // included.
    while (typeIndex < m_Types.size() &&
           !(m_Types[typeIndex].persistentTypeID == id && m_Types[typeIndex].scriptTypeIndex == scriptTypeIndex && m_Types[typeIndex].flags == flags))
        ++typeIndex;
    if (typeIndex == m_Types.size())
    {
        TypeTree* tree = TOVAN_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        if (trailing == nullptr)
            GenerateObjectTypeTree(object, *tree, kReadWriteFromSerializedFile);
        else
        {
            GenerateTypeTreeTransfer describe(*tree, kReadWriteFromSerializedFile, &object, object.GetType()->size);
            // The root is opened and closed by hand so that the trailing fields become its last
            // children, matching the order in which the data is written below.
            describe.BeginTransfer("Base", object.GetType()->className, &object, kNoTransferFlags);
            object.TransferGenerateTypeTree(describe);
            trailing->Describe(describe);
            describe.EndTransfer();
        }
        m_Types.push_back(Type{id, scriptTypeIndex, flags, tree});
    }

    // Objects start at multiples of 8 from the start of the object data, which is itself aligned.
    m_Data.resize_initialized(AlignUp(m_Data.size(), kObjectAlignment), 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(kReadWriteFromSerializedFile, m_BigEndian);
    transfer.GetCachedWriter().InitWrite(target);
    object.TransferStreamedWrite(transfer);
    if (trailing != nullptr)
        trailing->Write(transfer);
    if (!transfer.GetCachedWriter().CompleteWriting())
        ErrorString("Error while writing serialized data.");
    // Taken after the padding and before the buffer grows, so dataStart is where this object's
    // bytes will begin.
    StoredObject stored{localIdentifier, typeIndex, uint32_t(m_Data.size()), uint32_t(bytes.size())};
    m_Data.resize_uninitialized(m_Data.size() + bytes.size());
    if (!bytes.empty())
        memcpy(m_Data.data() + stored.dataStart, bytes.data(), bytes.size());
    m_Objects.push_back(stored);
}

// Returns the new entry's position, counted from 0, for use as scriptTypeIndex in AddObject. Equal
// references are not merged.
int16_t SerializedFileWriter::AddScriptType(int32_t fileIndex, int64_t localIdentifier)
{
    m_ScriptTypes.push_back(ScriptTypeReference{fileIndex, localIdentifier});
    return int16_t(m_ScriptTypes.size() - 1);
}

int32_t SerializedFileWriter::AddExternalReference(const char* path, const GUID& guid, int32_t kind)
{
    ExternalFileReference reference;
    reference.path = path;
    reference.guid = guid;
    reference.kind = kind;
    m_Externals.push_back(reference);
    // The size after adding, so the first reference gets 1 and 0 stays free to mean no external
    // file.
    return int32_t(m_Externals.size());
}

// Matches by path alone, ignoring case. On a match the existing entry keeps its own GUID and kind,
// and those passed in are dropped.
int32_t SerializedFileWriter::FindOrAddExternalReference(const ExternalFileReference& reference)
{
    for (size_t i = 0; i < m_Externals.size(); ++i)
        if (StrICmp(m_Externals[i].path.c_str(), reference.path.c_str()) == 0)
            return int32_t(i + 1);
    return AddExternalReference(reference.path.c_str(), reference.guid, reference.kind);
}

// Appends the metadata block to out. Order, widths and version conditions must mirror
// SerializedFileMetadataParser, which has no field tags to recover by. dataStart is added to each
// object's position in the data buffer.
void SerializedFileWriter::WriteMetadata(dynamic_array<uint8_t>& out, uint32_t dataStart) const
{
    const int32_t v = m_Version;
    ByteWriter w(out, m_BigEndian, out.size());
    // Versions up to 12 have no field to say that trees are absent, so they get them whatever the
    // setting.
    bool typeTrees = v <= 12 || m_TypeTreesEnabled;
    if (v >= 7)
        w.PutText(m_EngineVersion.c_str());
    if (v >= 8)
        w.Put(m_BuildTarget);
    if (v >= 13)
        w.Put(uint8_t(typeTrees ? 1 : 0));

    w.Put(int32_t(m_Types.size()));
    for (const Type& type : m_Types)
    {
        w.Put(type.persistentTypeID);
        if (v >= 16)
            w.Put(type.flags);
        if (v >= 17)
            w.Put(type.scriptTypeIndex);
        if (v >= 13)
        {
            static const uint8_t kZeroHash[16] = {};
            // The reader expects a script hash ahead of the type hash for these two ids. Both are
            // written as zeros.
            if (type.persistentTypeID == serializedfile::kMonoBehaviourPersistentID || type.persistentTypeID == -1)
                w.PutBytes(kZeroHash, 16);
            w.PutBytes(kZeroHash, 16);
        }
        if (typeTrees)
        {
            // The blob goes straight to out while w appends to the same buffer, so the two must
            // stay in strict turn.
            if (v == 10 || v > 11)
                type.tree->WriteBlob(out, m_BigEndian);
            else
                WriteOldFormNode(w, type.tree->Root(), v);
        }
    }
    // Fills the four bytes that the reader skips ahead of the object table.
    if (v >= 7 && v <= 13)
        w.Put(int32_t(0));

    // The table is stored in ascending identifier order.
    dynamic_array<uint32_t> order(kMemTempAlloc);
    // Sorts indexes and not the objects themselves, so this const method leaves m_Objects and the
    // data in the order they were added.
    for (uint32_t i = 0; i < m_Objects.size(); ++i)
        order.push_back(i);
    std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return m_Objects[a].localIdentifier < m_Objects[b].localIdentifier; });
    w.Put(int32_t(m_Objects.size()));
    for (uint32_t i : order)
    {
        const StoredObject& object = m_Objects[i];
        const Type& type = m_Types[object.typeIndex];
        if (v >= 14)
        {
            w.Align(4);
            w.Put(object.localIdentifier);
        }
        else
            w.Put(int32_t(object.localIdentifier));
        w.Put(dataStart + object.dataStart);
        w.Put(object.dataSize);
        // Before version 16 an object names its type by class id, and the 16-bit field that
        // follows repeats it.
        w.Put(v >= 16 ? object.typeIndex : uint32_t(type.persistentTypeID));
        if (v <= 15)
        {
            w.Put(int16_t(type.persistentTypeID));
            if (v <= 10)
                w.Put(int16_t(0));
        }
        if (v >= 11 && v <= 16)
            w.Put(type.scriptTypeIndex);
        if (v == 15 || v == 16)
            w.Put(type.flags);
    }

    if (v >= 11)
    {
        w.Put(int32_t(m_ScriptTypes.size()));
        for (const ScriptTypeReference& script : m_ScriptTypes)
        {
            w.Put(script.fileIndex);
            if (v >= 14)
            {
                w.Align(4);
                w.Put(script.localIdentifier);
            }
            else
                w.Put(int32_t(script.localIdentifier));
        }
    }

    w.Put(int32_t(m_Externals.size()));
    for (const ExternalFileReference& external : m_Externals)
    {
        if (v >= 6)
            w.PutText("");
        if (v >= 5)
        {
            for (uint32_t word : external.guid.data)
                w.Put(word);
            w.Put(external.kind);
        }
        w.PutText(external.path.c_str());
    }
    // Empty closing text; the reader requires it from version 5 on and expects the block to end
    // right after it.
    if (v >= 5)
        w.PutText("");
}

void SerializedFileWriter::WriteToBytes(dynamic_array<uint8_t>& out) const
{
    using namespace serializedfile;
    out.clear();
    // Reserves the header, which is filled in last because the sizes and offsets are known only
    // then.
    out.resize_initialized(kHeaderSize, 0);
    uint32_t metadataSize;
    uint32_t dataOffset;
    if (m_Version >= kMetadataAfterHeaderVersion)
    {
        // Byte starts count from the data offset, which follows the metadata.
        WriteMetadata(out, 0);
        metadataSize = uint32_t(out.size() - kHeaderSize);
        // Rounds up to 16, so metadata ending at byte 53 puts the object data at 64.
        dataOffset = uint32_t(AlignUp(out.size(), 16));
        out.resize_initialized(dataOffset, 0);
        out.resize_uninitialized(size_t(dataOffset) + m_Data.size());
        if (!m_Data.empty())
            memcpy(out.data() + dataOffset, m_Data.data(), m_Data.size());
        // Here the byte order flag sits in the header; the older layout below puts it at the start
        // of the metadata block.
        out[16] = m_BigEndian ? 1 : 0;
    }
    else
    {
        // Object data right after the header, counted from the file's start; the metadata block
        // (byte order first) ends the file.
        dataOffset = 0;
        uint32_t dataStart = uint32_t(AlignUp(kHeaderSize, kObjectAlignment));
        out.resize_initialized(dataStart, 0);
        out.resize_uninitialized(size_t(dataStart) + m_Data.size());
        if (!m_Data.empty())
            memcpy(out.data() + dataStart, m_Data.data(), m_Data.size());
        // Taken before the byte order flag is appended, so metadataSize includes that byte.
        size_t blockStart = out.size();
        out.push_back(m_BigEndian ? 1 : 0);
        WriteMetadata(out, dataStart);
        metadataSize = uint32_t(out.size() - blockStart);
    }
    PutBigEndian32(out.data(), metadataSize);
    PutBigEndian32(out.data() + 4, uint32_t(out.size()));
    PutBigEndian32(out.data() + 8, uint32_t(m_Version));
    PutBigEndian32(out.data() + 12, dataOffset);
}

bool SerializedFileWriter::WriteToFile(const char* path) const
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteToBytes(bytes);
    File file;
    uint64_t written = 0;
    // A short write counts as a failure even if Write itself reports success.
    if (!file.Open(path, kFileOpenWrite) || !file.Write(bytes.size(), bytes.data(), &written) || written != bytes.size())
    {
        file.Close();
        ErrorStringFormat("Could not write the serialized file '%s'.", path);
        return false;
    }
    // The result of closing is passed on, so an error that only shows up then is not lost.
    return file.Close();
}
