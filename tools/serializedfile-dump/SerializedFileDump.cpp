// Prints what a serialized file holds: the header, the metadata's fields, each stored type tree,
// the object table and the field values of every object whose class the engine registers. Reads
// the file from the local disk into memory and opens it through the engine's reader, so it shows
// exactly what the engine accepts (or why it refuses the file). Objects are read into instances
// of their registered classes through the persistent manager, as the player reads them (stored
// references resolve through the file's reference table), and printed through those classes' own
// transfers in the file's form, so the values are the ones the engine would see.
//   serializedfile-dump FILE [--no-trees]
//   serializedfile-dump --classes         (the registered classes: id, name, base)
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/ToolObjectModel.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Transfer/TypeTree.h"
#include "tools/serializedfile-dump/FieldPrinter.h"
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace
{
bool ReadWholeFile(const char* path, dynamic_array<uint8_t>& bytes)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        size_t at = bytes.size();
        bytes.resize_uninitialized(at + n);
        memcpy(bytes.data() + at, chunk, n);
    }
    bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

const char* ClassName(const RTTI* type)
{
    return type == nullptr ? "(none)" : type->className;
}

void PrintHash(const char* label, const Hash128& hash)
{
    printf("    %s ", label);
    for (uint8_t byte : hash.bytes)
        printf("%02x", byte);
    printf("\n");
}

// Reads the object into a new instance of its registered class and prints the values that the
// class's transfer visits. Objects of classes this program does not register (or abstract ones)
// are only listed.
void DumpObjectValues(SerializedFile& file, int32_t fileIndex, const ObjectTableEntry& entry)
{
    const RTTI* type = file.GetTypes()[entry.typeIndex].type;
    printf("  id %" PRId64 " %s\n", entry.localIdentifier, ClassName(type));
    Object* object = type != nullptr ? Object::Produce(Object::GetTypeStatic(), type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault) : nullptr;
    if (object == nullptr)
    {
        printf("    (no registered class)\n");
        return;
    }
    PersistentManager& manager = GetPersistentManager();
    if (!manager.ReadObjectFromFile(file, fileIndex, entry.localIdentifier, 0, false, nullptr, nullptr, *object))
        printf("    (the object could not be read)\n");
    else
    {
        TypeTree tree(kMemTempAlloc);
        GenerateObjectTypeTree(*object, tree, kIgnoreHierarchyLinks);
        // Written back as the file stores it: references as the file's own (file id, path id).
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        manager.SetActiveFileIndex(1, fileIndex);
        WriteObjectToByteArray(*object, bytes, TransferInstructionFlags(kIgnoreHierarchyLinks | kReadWriteFromSerializedFile));
        manager.ClearActiveFileIndex(1);
        PrintFieldValues(tree.Root(), bytes.data(), bytes.size(), 2);
    }
    DestroySingleObject(object);
}

void DumpRegisteredClasses()
{
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    printf("Registered classes (%d)\n", types.count);
    for (int32_t i = 0; i < types.count; ++i)
        if (const RTTI* t = types.types[i])
            printf("  %d %s%s%s\n", t->persistentTypeID, t->className, t->base != nullptr ? " : " : "", t->base != nullptr ? t->base->className : "");
}

void Dump(SerializedFile& file, int32_t fileIndex, bool trees)
{
    const serializedfile::Header& h = file.GetHeader();
    printf("Header\n  metadata size %u\n  file size %u\n  format version %u\n  data offset %u\n  byte order %s\n", h.metadataSize, h.fileSize, h.version,
           h.dataOffset, file.IsBigEndian() ? "big-endian" : "little-endian");
    printf("Metadata\n  engine version \"%s\"\n  build target %d\n  type trees %s\n", file.GetEngineVersion().c_str(), file.GetBuildTarget(),
           file.HasTypeTrees() ? "yes" : "no");
    const dynamic_array<TypeTableEntry>& types = file.GetTypes();
    printf("Types (%zu)\n", types.size());
    for (size_t i = 0; i < types.size(); ++i)
    {
        const TypeTableEntry& t = types[i];
        printf("  [%zu] class %s (id %d) flags %u script type %d\n", i, ClassName(t.type), t.type != nullptr ? t.type->persistentTypeID : -1,
               unsigned(t.flags), int(t.scriptTypeIndex));
        PrintHash("type hash", t.typeHash);
        if (t.type != nullptr && t.type->persistentTypeID == serializedfile::kMonoBehaviourPersistentID)
            PrintHash("script hash", t.scriptHash);
        if (trees && t.tree != nullptr)
        {
            core::string dump = t.tree->Dump();
            printf("%s", dump.c_str());
        }
    }
    const dynamic_array<ObjectTableEntry>& objects = file.GetObjects();
    printf("Objects (%zu)\n", objects.size());
    for (const ObjectTableEntry& o : objects)
        printf("  id %" PRId64 " start %u size %u type [%u] %s\n", o.localIdentifier, o.byteStart, o.byteSize, o.typeIndex, ClassName(types[o.typeIndex].type));
    const dynamic_array<ScriptTypeReference>& scripts = file.GetScriptTypes();
    printf("Script types (%zu)\n", scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        printf("  [%zu] file %d id %" PRId64 "\n", i, scripts[i].fileIndex, scripts[i].localIdentifier);
    printf("External references (%u)\n", file.GetExternalReferenceCount());
    for (uint32_t i = 0; i < file.GetExternalReferenceCount(); ++i)
    {
        const ExternalFileReference& e = file.GetExternalReference(i);
        printf("  [%u] \"%s\" kind %d guid %08x %08x %08x %08x\n", i + 1, e.path.c_str(), e.kind, e.guid.data[0], e.guid.data[1], e.guid.data[2], e.guid.data[3]);
    }
    printf("Object values\n");
    for (const ObjectTableEntry& o : objects)
        DumpObjectValues(file, fileIndex, o);
}
}

int main(int argc, char** argv)
{
    bool listClasses = argc == 2 && strcmp(argv[1], "--classes") == 0;
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "--no-trees") != 0))
    {
        fprintf(stderr, "usage: %s FILE [--no-trees] | --classes\n", argv[0]);
        return 2;
    }
    if (!InitializeObjectModelForTool())
        return 1;
    if (listClasses)
    {
        DumpRegisteredClasses();
        return 0;
    }

    int status = 0;
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!ReadWholeFile(argv[1], bytes))
        {
            fprintf(stderr, "error: cannot read '%s'\n", argv[1]);
            return 1;
        }
        SerializedFile* file = SerializedFile::Create();
        SerializedFileLoadResult result = file->OpenFromMemory(bytes.data(), bytes.size(), 0);
        PersistentManager& manager = CreatePersistentManager();
        if (result != kSerializedFileLoadSucceeded)
        {
            fprintf(stderr, "error: not a readable serialized file (result %d): %s\n", int(result), file->GetFailureReason());
            file->Release();
            status = 1;
        }
        else if (!manager.AdoptStream(argv[1], *file))
        {
            file->Release();
            status = 1;
        }
        else
            Dump(*file, manager.FindFileIndex(argv[1], false), argc == 2);
        // The manager releases the file it adopted; the file reads from the bytes until then.
        DestroyPersistentManager();
    }
    return status;
}
