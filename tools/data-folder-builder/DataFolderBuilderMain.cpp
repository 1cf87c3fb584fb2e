// data-folder-builder [--sample-game [--linear]] FOLDER: writes the default game's data folder,
// or the sample game's (in linear colour space with --linear), into FOLDER (which exists).
#include <cstdio>
#include <cstring>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/ToolObjectModel.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

int main(int argc, char** argv)
{
    bool sampleGame = (argc == 3 || argc == 4) && strcmp(argv[1], "--sample-game") == 0;
    bool linear = argc == 4 && sampleGame && strcmp(argv[2], "--linear") == 0;
    if (argc != 2 && !(sampleGame && (argc == 3 || linear)))
    {
        fprintf(stderr, "usage: %s [--sample-game [--linear]] FOLDER\n", argv[0]);
        return 2;
    }
    const char* folder = argv[argc - 1];
    if (!InitializeObjectModelForTool())
        return 1;
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    bool written = databuilder::WriteDataFolder(folder, sampleGame ? databuilder::SampleGameDataFolder(linear) : databuilder::DefaultDataFolder());
    DestroyFileSystem();
    if (!written)
    {
        fprintf(stderr, "error: the data folder could not be written to '%s'\n", folder);
        return 1;
    }
    return 0;
}
