// gibake <GI folder> <scene>: writes the GI data files of one of the scenes described in code
// ("box", "terrain" or "pair") into the folder and prints each system's and probe set's hash.
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenServices.h"
#include "tools/gibake/GIBake.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: gibake <GI folder> box|terrain|pair\n");
        return 2;
    }
    gibake::SceneDescription scene;
    if (strcmp(argv[2], "box") == 0)
        scene = gibake::BoxWithEmissivePanel();
    else if (strcmp(argv[2], "terrain") == 0)
        scene = gibake::TerrainChunks();
    else if (strcmp(argv[2], "pair") == 0)
        scene = gibake::TwoSystemsOneProbeSet();
    else
    {
        fprintf(stderr, "gibake: unknown scene '%s'\n", argv[2]);
        return 2;
    }
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    InstallEnlightenServices();
    bool ok = gibake::BakeScene(scene, core::string(argv[1]), nullptr, nullptr);
    for (const gibake::PatchSystem& system : scene.systems)
        printf("system %s %s\n", Hash128ToString(gibake::RadiosityHashOf(system)).c_str(), system.name.c_str());
    for (const gibake::ProbeSetDescription& probes : scene.probeSets)
        printf("probeset %s %s\n", Hash128ToString(gibake::HashOfName(probes.name)).c_str(), probes.name.c_str());
    RemoveEnlightenServices();
    DestroyFileSystem();
    return ok ? 0 : 1;
}
