// libFuzzer target: any bytes as a whole serialized file loaded through the persistent manager,
// as the player loads its global managers and a scene's level file: every object is read,
// integrated and awakened, then destroyed again. Any engine class may be named by the file.
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
const char kPath[] = "mem:/level0";

void SetUpObjectModel()
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InitializeObjectModel();
    TypeManager::Get()->RegisterAllLinkedClasses();
    FUZZ_CHECK(TypeManager::Get()->AssignRuntimeTypeIndices());
    TypeManager::Get()->InitializeAllClasses();
    InitializeManagerContextTypes();
}

void SetUpOnce()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SetUpObjectModel();
    CreateGraphicsCapsInstance();
    SetGfxDevice(TOVAN_NEW(NullGfxDevice, kMemGfxDevice)());
    CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    CreateAsyncReadManager();
    CreatePersistentManager();
}

std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    FILE* in = fopen(path.c_str(), "rb");
    FUZZ_CHECK(in != nullptr);
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), in)) > 0;)
        bytes.append(buffer, n);
    fclose(in);
    return bytes;
}

// The default game's data folder, written by the data-folder builder: its global managers, their
// assets, and each scene's level and shared-assets files become the seeds.
void WriteSeeds(const char* folder)
{
    SetUpObjectModel();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    char scratch[] = "/tmp/persistent-file-seeds-XXXXXX";
    FUZZ_CHECK(mkdtemp(scratch) != nullptr);
    FUZZ_CHECK(databuilder::WriteDataFolder(scratch, databuilder::DefaultDataFolder()));
    DIR* written = opendir(scratch);
    FUZZ_CHECK(written != nullptr);
    while (dirent* entry = readdir(written))
    {
        const std::string path = std::string(scratch) + "/" + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        fuzzsupport::WriteSeed(folder, entry->d_name, ReadWhole(path));
        unlink(path.c_str());
    }
    closedir(written);
    // Folders the builder made (there are none today) are left for the system's cleaning.
    rmdir(scratch);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    void* copy = TOVAN_MALLOC(kMemFile, size != 0 ? size : 1);
    if (size != 0)
        memcpy(copy, data, size);
    FUZZ_CHECK(GetFileSystem()->GetMemoryFileSystem()->SetFileData(kPath, copy, size, true));

    // Every object of the file is loaded and awakened, as the whole-file load does, except build
    // settings: of a version the player cannot run, they end the process on purpose (with an
    // error) while they are read.
    PersistentManager& manager = GetPersistentManager();
    dynamic_array<int64_t> localIdentifiers(kMemTempAlloc);
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    manager.GetObjectsOfFile(kPath, localIdentifiers, types);
    dynamic_array<int64_t> loaded(kMemTempAlloc);
    for (size_t i = 0; i < localIdentifiers.size(); ++i)
        if (types[i] == nullptr || strcmp(types[i]->className, "BuildSettings") != 0)
            loaded.push_back(localIdentifiers[i]);
    dynamic_array<InstanceID> loadedIds(kMemTempAlloc);
    loadedIds.resize_initialized(loaded.size(), kInstanceIDNone);
    LoadProgress progress(kMemSerialization);
    (void)manager.LoadFileCompletelyThreaded(kPath, loaded.data(), loadedIds.data(), int32_t(loaded.size()), false, progress);
    manager.IntegrateAllThreadedObjects();
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    manager.GetLoadedInstanceIDsOfFile(kPath, ids);
    // Destroying one object may destroy others (a game object its components): look each up again.
    for (InstanceID id : ids)
        if (Object* object = FindObjectInIdMap(id))
            DestroySingleObject(object);
    manager.UnloadStream(kPath);
    manager.ForgetInstanceIDsOfFile(kPath);
    return 0;
}
