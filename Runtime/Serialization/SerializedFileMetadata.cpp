// Reading a serialized file's metadata block: the type table, the object table, the script type
// references and the external references, in one pass over a buffer in memory. The reader is
// instantiated once per byte order. Everything the tables hold is checked here, once, so that
// object reads and the persistent manager's lookups can trust them: counts against the bytes that
// remain, indexes against their tables, byte ranges against the object data, identifiers in
// strictly ascending order.
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Core/Utilities/BoundedByteReader.h"
#include "Runtime/Transfer/CacheReaderBase.h"
#include "Runtime/Transfer/TypeTree.h"
#include <algorithm>
#include <cstring>

namespace
{
// Unknown class ids in a type table each get a placeholder record that lives as long as the
// process; a file may introduce only this many.
const uint32_t kMaxPlaceholderTypesPerFile = 1024;

// Pairs the id a type entry was stored under with the entry's position. ReadTypes collects and
// sorts these so that TypeIndexForStoredID can search them by halving.
struct StoredTypeIndex
{
    // Kept exactly as read, before ReadType folds negative ids to -1, so entries with different
    // negative ids stay distinguishable to the objects that name them.
    int32_t storedID;
    int32_t index;
};

// Smallest stored size of one entry, to bound the counts by the bytes left.
uint64_t MinObjectEntrySize(int32_t version)
{
    // Identifier, byte start, byte size and type take 4 bytes each, and the two 16-bit fields (or
    // one and 2 skipped bytes up to version 10) bring that to 20.
    if (version <= 13)
        return 20;
    // The identifier grows from 4 to 8 bytes. Alignment padding is left out here and below, since
    // the result must be a lower bound.
    if (version == 14)
        return 24;
    // Adds the flags byte.
    if (version == 15)
        return 25;
    // The 16-bit class id is gone: 8 + 3 * 4 + 2 + 1 = 23.
    if (version == 16)
        return 23;
    // From version 17 script index and flags live in the type table alone, leaving 8 + 3 * 4.
    return 20;
}

// Smallest type entry. Version 17 without trees gives 4 + 1 + 2 + 16 = 23 bytes. The second hash
// that some entries carry is not counted, because an entry may lack it.
uint64_t MinTypeEntrySize(int32_t version, bool typeTrees)
{
    uint64_t size = 4;
    if (version >= 16)
        size += 1;
    if (version >= 17)
        size += 2;
    if (version >= 13)
        size += 16;
    // The recursive form is smallest in version 3, where a node has two empty texts of one
    // terminator each and four 32-bit fields, 18 bytes in all.
    if (typeTrees)
        size += (version == 10 || version > 11) ? 8 + 24 : 2 + 4 * 4;
    return size;
}

// An empty text still takes its terminator, so version 6 and later need 1 + 16 + 4 + 1 = 22 bytes
// for the leading text, the GUID, the kind and the path.
uint64_t MinExternalEntrySize(int32_t version)
{
    if (version >= 6)
        return 1 + 16 + 4 + 1;
    if (version >= 5)
        return 16 + 4 + 1;
    return 1;
}
}

// Fills the tables of one SerializedFile from its metadata buffer. Many methods read several
// fields in a row and test Failed() once afterwards, so they count on the reader remembering an
// earlier failed read. Errors go through m_File.Fail, whose result is passed straight up to Run's
// caller.
template<bool kSwap>
class SerializedFileMetadataParser
{
public:
    // The reader walks the caller's buffer between data and data + size, so that buffer has to
    // stay in place until Run returns.
    SerializedFileMetadataParser(SerializedFile& file, int32_t version, const uint8_t* data, uint32_t size)
        : m_File(file), m_Version(version), m_In(data, data + size), m_AlreadySet(kMemTempAlloc), m_StoredIDs(kMemTempAlloc) {}

    // Records of type-table entries: a class of this process, or a bounded number of
    // placeholders for ids no class registered.
    bool TypeForTableEntry(int32_t id, const RTTI*& type)
    {
        type = nullptr;
        // A negative id succeeds with a null type. Such an entry has no class yet; in versions up
        // to 15 ReadObjects gives it the class of the first object that names it.
        if (id < 0)
            return true;
        type = FindTypeByPersistentID(id);
        if (type != nullptr)
            return true;
        // Counted before the record is created: the 1024th unknown id still passes and the 1025th
        // fails without adding a placeholder.
        if (++m_PlaceholderCount > kMaxPlaceholderTypesPerFile)
            return m_File.Fail("too many unknown class ids in the type table");
        type = TypeManager::Get()->FindOrCreateTypeByPersistentID(id);
        return type != nullptr;
    }

    // Reads the hash as four 32-bit words, so the reader's byte order applies within each word and
    // not to the 16 bytes as a whole. ReadType ignores the result and tests Failed() once for both
    // hashes.
    bool ReadHash(Hash128& hash)
    {
        uint32_t words[4];
        for (uint32_t& word : words)
            m_In.Read(word);
        memcpy(hash.bytes, words, 16);
        return !m_In.Failed();
    }

    // Reads one entry in stored order: id, flags, script index, hashes, tree. Which of these exist
    // depends on the version, and a wrong condition shifts every later read.
    bool ReadType(TypeTableEntry& entry, int32_t& storedID)
    {
        int32_t id = 0;
        m_In.Read(id);
        if (m_Version >= 16)
            m_In.Read(entry.flags);
        // In these versions flags and script index come from the object table, so they get neutral
        // values here. Negative ids are folded to -1 only after the raw value is saved for the
        // lookup by stored id.
        if (m_Version <= 15)
        {
            storedID = id;
            entry.flags = 0;
            entry.scriptTypeIndex = -1;
            if (id < 0)
                id = -1;
        }
        // Tested before the class lookup, so that an id from a failed read cannot create a
        // placeholder type.
        if (m_In.Failed())
            return m_File.Fail("type table runs past the metadata");
        if (!TypeForTableEntry(id, entry.type))
            return false;
        if (m_Version >= 17)
            m_In.Read(entry.scriptTypeIndex);
        if (m_Version >= 13)
        {
            // The test uses the folded id. In versions 13 to 15 an entry with any negative id
            // therefore carries a script hash, while from version 16 on only -1 itself does,
            // besides the MonoBehaviour id.
            if (id == serializedfile::kMonoBehaviourPersistentID || id == -1)
                ReadHash(entry.scriptHash);
            ReadHash(entry.typeHash);
        }
        if (m_In.Failed())
            return m_File.Fail("type table runs past the metadata");
        if (m_File.m_TypeTreesEnabled)
        {
            // Owned by this function until it is handed to the entry at the end, hence the
            // explicit delete on the failure path.
            TypeTree* tree = TOVAN_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            // ReadStored works on a plain pointer and moves it past the tree; the reader is then
            // set to that place, or the next entry would be read from inside this tree.
            const uint8_t* position = m_In.Position();
            if (!tree->ReadStored(position, m_In.End(), m_Version, kSwap))
            {
                TOVAN_DELETE(tree, kMemTypeTree);
                return m_File.Fail("a stored type tree is invalid");
            }
            m_In.SetPosition(position);
            entry.tree = tree;
        }
        return true;
    }

    // Versions up to 10 keep a script object's script inside its data: the stored tree gives the
    // offset of "m_Script" among the root's fields.
    bool ExtractScript(const ObjectTableEntry& object, uint64_t objectStart, int16_t& scriptTypeIndex)
    {
        // Needs object.typeIndex, so ReadObjects stores it before calling here.
        const TypeTableEntry& type = m_File.m_Types[object.typeIndex];
        if (type.tree == nullptr)
        {
            ErrorString("Script extraction failure");
            return m_File.Fail("script extraction failure");
        }
        uint64_t offset = 0;
        bool found = false;
        for (TypeTreeIterator child = type.tree->Root().Children(); child; child = child.Next())
        {
            if (strcmp(child.GetName(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            const TypeTreeNode& node = child.GetNode();
            // A size of -1 means the field's length varies, so no offset after it can be computed
            // from the tree. Stopping here leaves found false, and the extraction fails.
            if (node.m_ByteSize == -1)
                break;
            offset += uint32_t(node.m_ByteSize);
            // This flag pads the data after the field to a multiple of 4: an offset of 5 becomes
            // 8, and 8 stays 8.
            if (node.m_MetaFlag & 0x4000)
                offset = (offset + 3) & ~uint64_t(3);
        }
        // The reference is two 32-bit values, so all 8 bytes must lie within the object.
        if (!found || offset + 8 > object.byteSize)
        {
            ErrorString("Script extraction failure");
            return m_File.Fail("script extraction failure");
        }
        int32_t words[2];
        // Object data is not part of the metadata buffer, so this goes through the file's reader
        // and the byte order has to be applied by hand below.
        ReadFileCache(*m_File.m_Reader, words, objectStart + offset, 8);
        ScriptTypeReference reference;
        reference.fileIndex = kSwap ? BoundedByteReader<true>::Swapped(words[0]) : words[0];
        reference.localIdentifier = kSwap ? BoundedByteReader<true>::Swapped(words[1]) : words[1];
        dynamic_array<ScriptTypeReference>& scripts = m_File.m_ScriptTypes;
        size_t index = 0;
        // Objects with the same script share one reference; the search is linear over the
        // references collected so far.
        while (index < scripts.size() && !(scripts[index] == reference))
            ++index;
        if (index == scripts.size())
        {
            // The index is returned as a signed 16-bit value. 0x7FFE is the highest one accepted.
            if (index >= 0x7FFF)
                return m_File.Fail("too many script type references");
            scripts.push_back(reference);
        }
        scriptTypeIndex = int16_t(index);
        return true;
    }

    // Reads the sections in stored order, which also meets their dependencies: objects refer to
    // types, the engine version check needs to know whether there are objects, and CheckIndexes
    // needs the script and external tables complete. The first failure ends the run, and whatever
    // was already read stays in the file's tables.
    bool Run(uint32_t dataOffset, uint64_t endOfObjectData)
    {
        SerializedFile& file = m_File;
        const char* engineVersion = "";
        size_t engineVersionLength = 0;
        if (m_Version >= 7 && !m_In.ReadText(engineVersion, engineVersionLength))
            return file.Fail("engine version text runs past the metadata");
        file.m_EngineVersion.assign(engineVersion, engineVersionLength);
        if (m_Version >= 8)
        {
            if (!m_In.Read(file.m_BuildTarget))
                return file.Fail("build target runs past the metadata");
            if (!serializedfile::IsSupportedBuildTarget(file.m_BuildTarget))
            {
                ErrorStringFormat("The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                                  "Please make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: %d\n",
                                  file.m_BuildTarget);
                return file.Fail("unsupported build target");
            }
        }
        // Versions before 13 have no flag and always store trees. This must be settled before
        // ReadTypes, which uses it for the entry size and for each entry.
        file.m_TypeTreesEnabled = true;
        if (m_Version >= 13)
        {
            uint8_t enabled = 0;
            if (!m_In.Read(enabled))
                return file.Fail("type tree flag runs past the metadata");
            file.m_TypeTreesEnabled = enabled != 0;
        }

        if (!ReadTypes())
            return false;
        if (!ReadObjects(dataOffset, endOfObjectData))
            return false;
        if (!CheckEngineVersion())
            return false;
        if (!ReadScriptTypes() || !ReadExternals())
            return false;
        if (m_Version >= 5 && !m_In.SkipText())
            return file.Fail("trailing text runs past the metadata");
        // Bytes left over would mean that the block was read with the wrong layout, even though no
        // single read failed.
        if (!m_In.AtEnd())
            return file.Fail("the metadata does not end where its size says");
        return CheckIndexes();
    }

private:
    // Reads an entry count and bounds it before anything is allocated for it. With 100 bytes left
    // and entries of at least 20, a count of 5 passes and 6 fails. A negative count is taken as an
    // empty table. minEntrySize must not be zero.
    bool ReadCount(int32_t& count, uint64_t minEntrySize, const char* what)
    {
        if (!m_In.Read(count))
            return m_File.Fail(what);
        if (count < 0)
            count = 0;
        if (uint64_t(count) > m_In.Left() / minEntrySize)
            return m_File.Fail(what);
        return true;
    }

    bool ReadTypes()
    {
        SerializedFile& file = m_File;
        int32_t count = 0;
        if (!ReadCount(count, MinTypeEntrySize(m_Version, file.m_TypeTreesEnabled), "type count does not fit the metadata"))
            return false;
        file.m_Types.resize_initialized(size_t(count));
        // Objects of versions up to 16 supply flags and script index, so each entry starts out as
        // not yet set.
        if (m_Version <= 16)
            m_AlreadySet.resize_initialized(size_t(count), 0);
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t storedID = -1;
            if (!ReadType(file.m_Types[size_t(i)], storedID))
                return false;
            if (m_Version <= 15)
                m_StoredIDs.push_back(StoredTypeIndex{storedID, i});
        }
        // A later entry with the same stored id wins: stable order keeps it last among equals.
        std::stable_sort(m_StoredIDs.begin(), m_StoredIDs.end(), [](const StoredTypeIndex& a, const StoredTypeIndex& b) { return a.storedID < b.storedID; });
        return true;
    }

    // The type entry an object of versions up to 15 names by stored id; an id no entry carries
    // names entry 0.
    bool TypeIndexForStoredID(int32_t storedID, int32_t& index)
    {
        // upper_bound finds the first larger id, so the element before it is the last one with
        // this id. If entries 0 and 2 both store id 4 and entry 1 stores id 1, the sorted order is
        // (1,1), (4,0), (4,2), and id 4 gives entry 2.
        auto upper = std::upper_bound(m_StoredIDs.begin(), m_StoredIDs.end(), storedID,
                                      [](int32_t id, const StoredTypeIndex& e) { return id < e.storedID; });
        if (upper != m_StoredIDs.begin() && (upper - 1)->storedID == storedID)
        {
            index = (upper - 1)->index;
            return true;
        }
        // Entry 0 is the fallback below, so an empty table has to be refused first.
        if (m_File.m_Types.empty())
            return m_File.Fail("an object names a type but the type table is empty");
        index = 0;
        return true;
    }

    // Reads the object table and ties each object to a type entry. Versions up to 16 repeat type
    // properties per object, so this loop also completes entries, and it adds new ones when
    // objects naming the same entry disagree on class or script.
    bool ReadObjects(uint32_t dataOffset, uint64_t endOfObjectData)
    {
        SerializedFile& file = m_File;
        if (m_Version >= 7 && m_Version <= 13 && !m_In.Skip(4))
            return file.Fail("metadata ends before the object table");
        int32_t count = 0;
        if (!ReadCount(count, MinObjectEntrySize(m_Version), "object count does not fit the metadata"))
            return false;
        file.m_Objects.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            ObjectTableEntry object;
            if (m_Version >= 14)
            {
                // Entries of versions 15 and 16 have odd lengths because of the flags byte, so the
                // 64-bit identifier is preceded by padding.
                m_In.Align(4);
                m_In.Read(object.localIdentifier);
            }
            else
            {
                int32_t id = 0;
                m_In.Read(id);
                object.localIdentifier = id;
            }
            uint32_t byteStart = 0, byteSize = 0, type = 0;
            m_In.Read(byteStart);
            m_In.Read(byteSize);
            m_In.Read(type);
            // These values stand when the version does not store the field: no class, no script,
            // no flags.
            int16_t classID = -1, scriptTypeIndex = -1;
            uint8_t flags = 0;
            if (m_Version <= 15)
            {
                m_In.Read(classID);
                if (m_Version <= 10)
                    m_In.Skip(2);
            }
            if (m_Version >= 11 && m_Version <= 16)
                m_In.Read(scriptTypeIndex);
            if (m_Version == 15 || m_Version == 16)
                m_In.Read(flags);
            if (m_In.Failed())
                return file.Fail("object table runs past the metadata");

            // Lookups halve the table, so the order is part of the format's contract.
            if (!file.m_Objects.empty() && object.localIdentifier <= file.m_Objects.back().localIdentifier)
                return file.Fail("object identifiers are not in ascending order");
            // Added in 64 bits, so that large 32-bit values cannot wrap around and slip under the
            // limit tested next.
            uint64_t start = uint64_t(dataOffset) + byteStart;
            if (start + byteSize > endOfObjectData)
                return file.Fail("an object's bytes lie outside the object data");
            // dataOffset is already included here, so later users add only the file's base offset.
            object.byteStart = uint32_t(start);
            object.byteSize = byteSize;

            int32_t typeIndex = 0;
            if (m_Version >= 16)
            {
                if (type >= file.m_Types.size())
                    return file.Fail("an object's type index lies outside the type table");
                typeIndex = int32_t(type);
            }
            else
            {
                // Here the field holds a stored type id, not a position in the table.
                if (!TypeIndexForStoredID(int32_t(type), typeIndex))
                    return false;
                const RTTI* classType = classID < 0 ? nullptr : FindTypeByPersistentID(classID);
                TypeTableEntry& entry = file.m_Types[size_t(typeIndex)];
                // An entry without a class takes that of the object at hand. Its tree was stored
                // under no class, so it is marked as not comparable.
                if (entry.type == nullptr || entry.type->persistentTypeID == -1)
                {
                    entry.type = classType;
                    entry.treeComparable = 0;
                }
                int32_t entryID = entry.type != nullptr ? entry.type->persistentTypeID : -1;
                // The object's own class id outranks the entry's. On a mismatch the object moves
                // to an entry for its class, with the original entry's index passed along.
                if (entryID != classID)
                {
                    typeIndex = file.FindOrAddType(classType, flags, scriptTypeIndex, typeIndex);
                    // Indexed afresh instead of going through entry, because adding a type can
                    // move the table and leave that reference dangling.
                    file.m_Types[size_t(typeIndex)].treeComparable = 0;
                }
                // Set early for ExtractScript, which finds the tree through it, and set again
                // below in case the script index moves the object to another entry.
                object.typeIndex = uint32_t(typeIndex);
                const RTTI* entryType = file.m_Types[size_t(typeIndex)].type;
                if (m_Version <= 10 && entryType != nullptr && entryType->persistentTypeID == serializedfile::kMonoBehaviourPersistentID &&
                    !ExtractScript(object, uint64_t(file.m_BaseOffset) + object.byteStart, scriptTypeIndex))
                    return false;
            }

            if (m_Version <= 16)
            {
                // The table may have grown above; new entries count as not yet set.
                m_AlreadySet.resize_initialized(file.m_Types.size(), 0);
                TypeTableEntry& entry = file.m_Types[size_t(typeIndex)];
                // The first object to reach an entry decides its flags and script index, and later
                // ones are compared with it. If two objects name entry 0 with scripts 2 and 3,
                // entry 0 keeps 2 and the second object goes to an entry with script 3.
                if (!m_AlreadySet[size_t(typeIndex)])
                {
                    entry.flags = flags;
                    entry.scriptTypeIndex = scriptTypeIndex;
                    m_AlreadySet[size_t(typeIndex)] = 1;
                }
                if (entry.flags != flags)
                {
                    ErrorStringFormat("Invalid serialized file. File: \"%s\"", file.GetPathName().c_str());
                    return file.Fail("objects of one type carry different flags");
                }
                if (entry.scriptTypeIndex != scriptTypeIndex)
                {
                    typeIndex = file.FindOrAddType(entry.type, flags, scriptTypeIndex, typeIndex);
                    m_AlreadySet.resize_initialized(file.m_Types.size(), 0);
                    // Marks the other entry as settled, or the next object to reach it would
                    // overwrite its script index.
                    m_AlreadySet[size_t(typeIndex)] = 1;
                }
            }
            object.typeIndex = uint32_t(typeIndex);
            file.m_Objects.push_back(object);
        }
        return true;
    }

    // Without stored type trees, object data can be read only by the layouts of the running
    // engine, so the version texts must match. Files with trees, without objects or flagged as
    // builtin resources are exempt.
    bool CheckEngineVersion()
    {
        SerializedFile& file = m_File;
        if (file.m_Objects.empty() || file.m_TypeTreesEnabled || (file.m_Options & kSerializedFileIsBuiltinResources))
            return true;
        const char* text = file.m_EngineVersion.c_str();
        const char* lineBreak = strchr(text, '\n');
        // When the text has a line break, only the part after the first one counts and it must be
        // exactly "2"; the part before it is not compared. Otherwise the whole text must equal the
        // engine version.
        bool matches = lineBreak != nullptr ? strcmp(lineBreak + 1, "2") == 0 : strcmp(text, serializedfile::kEngineVersion) == 0;
        if (matches)
            return true;
        ErrorStringFormat("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.", file.GetPathName().c_str(),
                          serializedfile::kEngineVersion, text);
        return file.Fail("engine version differs");
    }

    bool ReadScriptTypes()
    {
        // Returns without clearing the table: for versions up to 10 it already holds the
        // references that ExtractScript collected.
        if (m_Version < 11)
            return true;
        SerializedFile& file = m_File;
        int32_t count = 0;
        // A 4-byte file index plus an identifier of 8 or 4 bytes, without padding.
        if (!ReadCount(count, m_Version >= 14 ? 12 : 8, "script type count does not fit the metadata"))
            return false;
        file.m_ScriptTypes.clear();
        file.m_ScriptTypes.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptTypeReference reference;
            m_In.Read(reference.fileIndex);
            if (m_Version >= 14)
            {
                m_In.Align(4);
                m_In.Read(reference.localIdentifier);
            }
            else
            {
                int32_t id = 0;
                m_In.Read(id);
                reference.localIdentifier = id;
            }
            if (m_In.Failed())
                return file.Fail("script type references run past the metadata");
            file.m_ScriptTypes.push_back(reference);
        }
        return true;
    }

    bool ReadExternals()
    {
        SerializedFile& file = m_File;
        int32_t count = 0;
        if (!ReadCount(count, MinExternalEntrySize(m_Version), "external reference count does not fit the metadata"))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            ExternalFileReference reference;
            // The text is skipped and its result not tested; a failure shows up at the path below.
            if (m_Version >= 6)
                m_In.SkipText();
            if (m_Version >= 5)
            {
                for (uint32_t& word : reference.guid.data)
                    m_In.Read(word);
                m_In.Read(reference.kind);
            }
            const char* path;
            size_t length;
            if (!m_In.ReadText(path, length))
                return file.Fail("external references run past the metadata");
            reference.path.assign(path, length);
            file.AddExternalReference(reference);
        }
        return true;
    }

    // Indexes into tables read after the ones that hold them.
    bool CheckIndexes()
    {
        SerializedFile& file = m_File;
        // -1 stands for no script. Lower values are refused, as is any index at or past the end of
        // the table.
        for (const TypeTableEntry& entry : file.m_Types)
            if (entry.scriptTypeIndex < -1 || (entry.scriptTypeIndex >= 0 && size_t(entry.scriptTypeIndex) >= file.m_ScriptTypes.size()))
                return file.Fail("a script type index lies outside the script type references");
        // External references are numbered from 1 and 0 names none of them, so the count itself is
        // still valid: with two externals, 0 to 2 pass and 3 fails.
        for (const ScriptTypeReference& reference : file.m_ScriptTypes)
            if (reference.fileIndex < 0 || uint32_t(reference.fileIndex) > file.m_ExternalCount)
                return file.Fail("a script type reference names a file that is not referenced");
        return true;
    }

    SerializedFile& m_File;
    int32_t m_Version;
    BoundedByteReader<kSwap> m_In;
    // Belongs to the parser, so each file starts with the full allowance.
    uint32_t m_PlaceholderCount = 0;
    // Per type entry of versions up to 16: whether an object already gave it flags and script.
    dynamic_array<uint8_t> m_AlreadySet;
    // Sorted by stored id once ReadTypes is done. Stays empty from version 16 on, where objects
    // name type entries by index.
    dynamic_array<StoredTypeIndex> m_StoredIDs;
};

// Runs a parser for the one call. On false the tables may be partly filled, so the caller must not
// use them.
template<bool kSwap>
bool SerializedFile::ReadMetadata(int32_t version, uint32_t dataOffset, const uint8_t* data, uint32_t size, uint64_t endOfObjectData)
{
    SerializedFileMetadataParser<kSwap> parser(*this, version, data, size);
    return parser.Run(dataOffset, endOfObjectData);
}

// The template's body is visible only in this source file, so both byte orders are instantiated
// here for callers elsewhere to link against.
template bool SerializedFile::ReadMetadata<false>(int32_t, uint32_t, const uint8_t*, uint32_t, uint64_t);
template bool SerializedFile::ReadMetadata<true>(int32_t, uint32_t, const uint8_t*, uint32_t, uint64_t);
