// data-folder-builder FOLDER: writes the default game's data folder into FOLDER (which exists).
#include <cstdio>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeManager.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InitializeObjectModel();
    TypeManager::Get()->RegisterAllLinkedClasses();
    if (!TypeManager::Get()->AssignRuntimeTypeIndices())
        return 1;
    TypeManager::Get()->InitializeAllClasses();
    InitializeManagerContextTypes();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    bool written = databuilder::WriteDataFolder(argv[1], databuilder::DefaultDataFolder());
    DestroyFileSystem();
    if (!written)
    {
        fprintf(stderr, "error: the data folder could not be written to '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
