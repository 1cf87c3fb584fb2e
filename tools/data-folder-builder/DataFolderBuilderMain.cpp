// data-folder-builder [--sample-game [--linear]] FOLDER: writes the default game's data folder,
// or the sample game's (in linear colour space with --linear), into FOLDER (which exists).
// data-folder-builder --scripts CLASS[,CLASS...] [--graphics] [--components CLASS[,CLASS...]] FOLDER:
// the default game whose first scene's root runs a behaviour of each named class of the game's
// "Assembly-CSharp.dll", in order; --components gives that root components of the named engine
// classes (after its Transform, before the behaviours) for the scripts to work on.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/ToolObjectModel.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
// The comma-separated names; false for an empty name.
bool SplitClassNames(const char* text, std::vector<std::string>& out)
{
    std::string all(text);
    size_t start = 0;
    while (true)
    {
        size_t comma = all.find(',', start);
        std::string name = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.empty())
            return false;
        out.push_back(name);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}
}

int main(int argc, char** argv)
{
    bool sampleGame = (argc == 3 || argc == 4) && strcmp(argv[1], "--sample-game") == 0;
    bool linear = argc == 4 && sampleGame && strcmp(argv[2], "--linear") == 0;
    bool scripted = argc >= 4 && strcmp(argv[1], "--scripts") == 0;
    bool graphics = false;
    std::vector<std::string> scripts;
    std::vector<std::string> components;
    bool usable = argc == 2 || (sampleGame && (argc == 3 || linear)) || scripted;
    if (scripted)
    {
        usable = SplitClassNames(argv[2], scripts);
        // The options between the class list and the folder, each at most once.
        for (int i = 3; usable && i < argc - 1; ++i)
        {
            if (strcmp(argv[i], "--graphics") == 0 && !graphics)
                graphics = true;
            else if (strcmp(argv[i], "--components") == 0 && components.empty() && i + 1 < argc - 1)
                usable = SplitClassNames(argv[++i], components);
            else
                usable = false;
        }
    }
    if (!usable)
    {
        fprintf(stderr, "usage: %s [--sample-game [--linear] | --scripts CLASS[,CLASS...] [--graphics] [--components CLASS[,CLASS...]]] FOLDER\n",
                argv[0]);
        return 2;
    }
    const char* folder = argv[argc - 1];
    if (!InitializeObjectModelForTool())
        return 1;
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    databuilder::DataFolderDescription description = sampleGame ? databuilder::SampleGameDataFolder(linear) : databuilder::DefaultDataFolder();
    if (scripted)
    {
        // One root, so that each script runs once; the null device, as batch mode uses, or with
        // graphics OpenGL core and the built-in shaders it draws with.
        description.scenes[0].scripts = scripts;
        description.scenes[0].rootCount = 1;
        description.scenes[0].childrenPerRoot = 0;
        description.scenes[0].extraComponents = components;
        description.graphicsAPIs = graphics ? std::vector<int32_t>{17, 4} : std::vector<int32_t>{4};
        description.builtinResources = graphics;
    }
    bool written = databuilder::WriteDataFolder(folder, description);
    DestroyFileSystem();
    if (!written)
    {
        fprintf(stderr, "error: the data folder could not be written to '%s'\n", folder);
        return 1;
    }
    return 0;
}
