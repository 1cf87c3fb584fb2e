// data-folder-builder [--sample-game [--linear] [--no-shadows] [--first-frame-only | --without-arm | --without-2d-agent-and-ui | --renderer-crowd] [--arms N] [--particles N] [--deferred] [--sprite-out-of-view] [--agent-renderer-off]] FOLDER:
// writes the default game's data folder, or the sample game's (in linear colour space with
// --linear, with the quality settings' shadows off with --no-shadows, with only the first frame's
// camera, light and cube and no shadows, the benchmarks' baseline, with --first-frame-only; with
// its world but without the arm and the particles, the baseline of their benchmark, with
// --without-arm; with its world (the tone in level 0, as before its asset bundle), arm and particles but
// without the 2D corner, the agent and the UI, the baseline of the whole scene's benchmark, with --without-2d-agent-and-ui; with only the first frame and a crowd of 999 more cubes and seven point lights,
// the benchmark scene of 1,000 renderers and 8 lights, no shadows, with --renderer-crowd) into
// FOLDER (which exists). With the arm, --arms N adds N - 1 copies of it that bend in a loop and
// --particles N keeps N particles alive, the load benchmarks' scenes. --deferred, last, has the
// camera draw by deferred shading. --sprite-out-of-view starts the 2D corner's sprite beyond the
// camera's view and --agent-renderer-off stores the agent's body with its renderer disabled: the
// copies of the game the capture's pixel checks must fail on.
// data-folder-builder --scripts CLASS[,CLASS...] [--graphics [--vulkan-first]] [--components CLASS[,CLASS...]
//     [--texture FIELD [--texels]]] [--object-fixtures] [--text-resource] [--particle-material] [--lit-material] [--physics-world] FOLDER:
// the default game whose first scene's root runs a behaviour of each named class of the game's
// (with --vulkan-first its build lists Vulkan before OpenGL core)
// "Assembly-CSharp.dll", in order; with --components the root also carries a component of each
// named engine class (after its Transform, before the behaviours), and with --texture the level
// holds an empty texture that the reference field FIELD of those components points to (with
// --texels 2 x 2 readable RGBA32 texels: red, green, blue, half-transparent white);
// --object-fixtures adds the scenes, tags and resources of AddObjectModelFixtures; --text-resource
// the resource "fixtures/text", a text asset holding "ab", a zero byte and "cd"; --particle-material
// the resource "materials/particles-additive", a material of the packed additive particle shader;
// --lit-material the resource "materials/lit", a material of the sample game's lit shader; --physics-world
// the ground, falling box and trigger zone of AddPhysicsRunWorld in the first scene; --navmesh-floor
// the baked 20 x 20 navmesh floor of AddNavMeshFloorRun there;
// --physics2d-body the falling 2D body of AddPhysics2DRunBody there instead; --physics2d-collision
// the ground and three falling boxes of AddPhysics2DCollisionRun; --physics2d-particles the ground and
// falling particles of AddPhysics2DParticleRun; --physics2d-tiles the tile row and falling ball of
// AddPhysics2DTileRun; --physics2d-joints the motorised hinge and the one-way platform of
// AddPhysics2DJointsRun; --tile-scene the grid, checkerboard tilemap and orthographic camera of
// AddTileScene; --terrain-scene the two neighbouring ridge terrains, camera and light of
// AddTerrainScene with the terrain engine's shaders mapped; --occlusion-scene BLOCK the two rooms and a door of
// AddOcclusionScene over the baked block in the file BLOCK; --sprite-scene the camera and the red and green sprites of AddSpriteRunScene;
// --render-pipeline-asset the graphics settings' render pipeline, a behaviour of the game's class CLASS
// stored with the global managers' assets, and a one-colour skybox in the first scene's render settings;
// --standard-shader a shader named "Standard" in the script mapper (the sample game's lit program:
// one directional light and the flat ambient over a white texture), the default material's shader;
// --image-invert-shader the image effect shader "Test/ImageInvert" (each texel's colour becomes one
// minus itself, alpha one) and the plain copy in the script mapper;
// --behaviour-reference the two behaviours of AddBehaviourReferenceScene, one naming the other;
// --splash-screen the start-up splash on, the engine logo alone on the background of kSplashLook;
// --no-mouse-events the build settings' "usesOnMouseEvents" off;
// --vr-devices the build settings' VR device list; --stereo-rendering-path the player settings'
// stereo rendering path (0, or 1 for both eyes in one pass); --preloaded-plugins the native plug-ins the
// build settings load before the first scene; --company and --product the player settings'
// company and product names (both empty otherwise); --display-resolution-dialog the player
// settings' screen selector mode (0 never, 1 at every start, 2 with "-show-screen-selector");
// --physics2d-root-motion the dynamic 2D body walked by its Animator's root motion of
// AddPhysics2DRootMotionRun in the first scene; --animator-controller gives that body's Animator a
// stored controller whose one state plays the clip once from the start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/ToolObjectModel.h"
#include "tools/data-folder-builder/AnimatedBoneFixture.h"
#include "tools/data-folder-builder/StoredAnimatorController.h"
#include "tools/data-folder-builder/BehaviourReferenceScene.h"
#include "tools/data-folder-builder/ClusterInputSettings.h"
#include "tools/data-folder-builder/NetworkGame.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/EngineLogoSprite.h"
#include "tools/data-folder-builder/Physics2DRunBody.h"
#include "tools/data-folder-builder/NavMeshFloorRun.h"
#include "tools/data-folder-builder/PhysicsRunWorld.h"
#include "tools/data-folder-builder/RenderPipelineAssetScene.h"
#include "tools/data-folder-builder/RendererCrowd.h"
#include "tools/data-folder-builder/SampleGame2D.h"
#include "tools/data-folder-builder/SampleGameAgent.h"
#include "tools/data-folder-builder/SampleFrameContent.h"
#include "tools/data-folder-builder/SampleGameArm.h"
#include "tools/data-folder-builder/SampleCubeBundle.h"
#include "tools/data-folder-builder/SampleGameWorld.h"
#include "tools/data-folder-builder/ProceduralMaterialScene.h"
#include "tools/data-folder-builder/OcclusionScene.h"
#include "tools/data-folder-builder/TerrainScene.h"
#include "tools/data-folder-builder/TileScene.h"
#include "tools/data-folder-builder/SpriteRunScene.h"
#include "tools/data-folder-builder/LightProbeResource.h"
#include "tools/gibake/GIBake.h"
#include "tools/gibake/GIBoxScene.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

namespace
{
// The level texture as 2 x 2 readable RGBA32 texels: red, green, blue, and white at half alpha,
// bottom row first.
bool FillLevelTexels(databuilder::FileUnderConstruction& level)
{
    static const uint8_t kTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    Texture2D* texture = static_cast<Texture2D*>(level.Find(Texture2D::GetTypeStatic()));
    const int kNoMipMaps = 0;
    if (texture != nullptr && texture->InitTexture(2, 2, TextureFormat::RGBA32, kNoMipMaps, 1, 1) && texture->LoadRawTextureData(kTexels, sizeof(kTexels)))
        return true;
    ErrorString("The data-folder builder cannot store the texels of the level texture");
    return false;
}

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

namespace
{
struct BuilderOptions
{
    bool sampleGame = false;
    bool linear = false;
    bool noShadows = false;
    bool firstFrameOnly = false;
    bool withoutArm = false;
    bool without2DAgentAndUi = false;
    bool rendererCrowd = false;
    databuilder::SampleArmLoad armLoad;
    bool deferred = false;
    bool spriteOutOfView = false;
    bool agentRendererOff = false;
    bool scripted = false;
    bool graphics = false;
    bool vulkanFirst = false;
    std::vector<std::string> scripts;
    std::vector<std::string> components;
    const char* textureField = nullptr;
    bool texels = false;
    bool tileScene = false;
    bool terrainScene = false;
    // The baked two-rooms block the occlusion scene stores; empty: no occlusion scene.
    std::string occlusionBlock;
    std::string proceduralPackage;
    std::string proceduralInputsPackage;
    std::string proceduralRoundingPackage;
    bool objectModelFixtures = false;
    bool textResource = false;
    bool computeResource = false;
    bool probeResource = false;
    bool particleMaterial = false;
    bool litMaterial = false;
    bool physicsWorld = false;
    bool navMeshFloor = false;
    bool physics2DBody = false;
    bool physics2DCollision = false;
    bool physics2DParticles = false;
    bool physics2DTiles = false;
    bool physics2DJoints = false;
    bool physics2DRootMotion = false;
    bool animatedBone = false;
    bool animatorController = false;
    bool behaviourReference = false;
    bool cubeBundle = false;
    bool giScene = false;
    bool clusterInputs = false;
    // The script class of the networked prefab's behaviour; none when empty.
    std::string networkPrefabScript;
    std::vector<std::string> vrDevices;
    int stereoRenderingPath = 0;
    std::vector<std::string> preloadedPlugins;
    const char* companyName = nullptr;
    const char* productName = nullptr;
    int displayResolutionDialog = -1;
    // The connected services, their addresses as paths on the loopback server whose port the
    // named file holds.
    const char* connectPortFile = nullptr;
    std::string cloudProjectId;
    std::string bundleVersion;
    std::string crashReportPath;
    std::string analyticsConfigPath;
    std::string analyticsEventPath;
    bool spriteScene = false;
    bool splashScreen = false;
    bool noMouseEvents = false;
    bool renderPipelineShaders = false;
    bool standardShader = false;
    bool imageInvertShader = false;
    const char* renderPipelineAsset = nullptr;
    const char* folder = nullptr;
};

// One of the connected-services options at i, in any order; false when there is none.
bool ParseConnectOption(int argc, char** argv, int& i, BuilderOptions& options)
{
    const auto takes = [&](const char* name, int values) { return i + values < argc && strcmp(argv[i], name) == 0; };
    if (takes("--connect-port-file", 1))
        options.connectPortFile = argv[i + 1];
    else if (takes("--cloud-project-id", 1))
        options.cloudProjectId = argv[i + 1];
    else if (takes("--bundle-version", 1))
        options.bundleVersion = argv[i + 1];
    else if (takes("--crash-report-path", 1))
        options.crashReportPath = argv[i + 1];
    else if (takes("--analytics-test-paths", 2))
    {
        options.analyticsConfigPath = argv[i + 1];
        options.analyticsEventPath = argv[i + 2];
        i += 3;
        return true;
    }
    else
        return false;
    i += 2;
    return true;
}

// The loopback address of the port in the file, or empty (with an error) when it holds none.
std::string LoopbackAddressFromPortFile(const char* path)
{
    FILE* file = fopen(path, "r");
    unsigned port = 0;
    const bool read = file != nullptr && fscanf(file, "%u", &port) == 1 && port > 0 && port < 65536;
    if (file != nullptr)
        fclose(file);
    if (!read)
    {
        fprintf(stderr, "error: '%s' holds no port\n", path);
        return std::string();
    }
    return "http://127.0.0.1:" + std::to_string(port);
}

// A count option's value: a whole number from 1 to `most`, or false.
bool ParseCount(const char* text, int32_t most, int32_t& count)
{
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > most)
        return false;
    count = int32_t(value);
    return true;
}

// --arms N and --particles N after a sample-game scene that holds the arm; false for a bad count.
bool ParseArmLoad(int argc, char** argv, int& i, BuilderOptions& options)
{
    const int32_t kMostArms = 10000;
    const int32_t kMostParticles = 1000000;
    const bool holdsArm = !options.firstFrameOnly && !options.withoutArm && !options.rendererCrowd;
    while (i + 1 < argc && (strcmp(argv[i], "--arms") == 0 || strcmp(argv[i], "--particles") == 0))
    {
        const bool arms = strcmp(argv[i], "--arms") == 0;
        if (!holdsArm || !ParseCount(argv[i + 1], arms ? kMostArms : kMostParticles, arms ? options.armLoad.armCount : options.armLoad.particleCount))
        {
            fprintf(stderr, "error: %s takes a count from 1 to %d, after a sample-game scene with the arm\n", argv[i], arms ? kMostArms : kMostParticles);
            return false;
        }
        i += 2;
    }
    return true;
}

// False for any option out of its place, an empty class name or a missing folder.
bool ParseOptions(int argc, char** argv, BuilderOptions& options)
{
    int i = 1;
    if (i < argc && strcmp(argv[i], "--sample-game") == 0)
    {
        options.sampleGame = true;
        ++i;
        if (i < argc && strcmp(argv[i], "--linear") == 0)
        {
            options.linear = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--no-shadows") == 0)
        {
            options.noShadows = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--first-frame-only") == 0)
        {
            options.firstFrameOnly = true;
            ++i;
        }
        else if (i < argc && strcmp(argv[i], "--without-arm") == 0)
        {
            options.withoutArm = true;
            ++i;
        }
        else if (i < argc && strcmp(argv[i], "--without-2d-agent-and-ui") == 0)
        {
            options.without2DAgentAndUi = true;
            ++i;
        }
        else if (i < argc && strcmp(argv[i], "--renderer-crowd") == 0)
        {
            options.rendererCrowd = true;
            ++i;
        }
        if (!ParseArmLoad(argc, argv, i, options))
            return false;
        if (i < argc && strcmp(argv[i], "--deferred") == 0)
        {
            options.deferred = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--sprite-out-of-view") == 0)
        {
            options.spriteOutOfView = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--agent-renderer-off") == 0)
        {
            options.agentRendererOff = true;
            ++i;
        }
    }
    else if (i + 1 < argc && strcmp(argv[i], "--scripts") == 0)
    {
        options.scripted = true;
        if (!SplitClassNames(argv[i + 1], options.scripts))
            return false;
        i += 2;
        if (i < argc && strcmp(argv[i], "--graphics") == 0)
        {
            options.graphics = true;
            ++i;
            if (i < argc && strcmp(argv[i], "--vulkan-first") == 0)
            {
                options.vulkanFirst = true;
                ++i;
            }
        }
        if (i + 1 < argc && strcmp(argv[i], "--components") == 0)
        {
            if (!SplitClassNames(argv[i + 1], options.components))
                return false;
            i += 2;
            if (i + 1 < argc && strcmp(argv[i], "--texture") == 0)
            {
                options.textureField = argv[i + 1];
                i += 2;
                if (i < argc && strcmp(argv[i], "--texels") == 0)
                {
                    options.texels = true;
                    ++i;
                }
            }
        }
        if (i < argc && strcmp(argv[i], "--object-fixtures") == 0)
        {
            options.objectModelFixtures = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--text-resource") == 0)
        {
            options.textResource = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--compute-resource") == 0)
        {
            options.computeResource = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--probe-resource") == 0)
        {
            options.probeResource = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--particle-material") == 0)
        {
            options.particleMaterial = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--lit-material") == 0)
        {
            options.litMaterial = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--physics-world") == 0)
        {
            options.physicsWorld = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--navmesh-floor") == 0)
        {
            options.navMeshFloor = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--physics2d-body") == 0)
        {
            options.physics2DBody = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--physics2d-collision") == 0)
        {
            options.physics2DCollision = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--physics2d-joints") == 0)
        {
            options.physics2DJoints = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--physics2d-tiles") == 0)
        {
            options.physics2DTiles = true;
            ++i;
        }
        if (i + 1 < argc && strcmp(argv[i], "--procedural-material") == 0)
        {
            options.proceduralPackage = argv[i + 1];
            i += 2;
        }
        if (i + 1 < argc && strcmp(argv[i], "--procedural-inputs") == 0)
        {
            options.proceduralInputsPackage = argv[i + 1];
            i += 2;
        }
        if (i + 1 < argc && strcmp(argv[i], "--procedural-rounding") == 0)
        {
            options.proceduralRoundingPackage = argv[i + 1];
            i += 2;
        }
        if (i < argc && strcmp(argv[i], "--terrain-scene") == 0)
        {
            options.terrainScene = true;
            ++i;
        }
        if (i + 1 < argc && strcmp(argv[i], "--occlusion-scene") == 0)
        {
            options.occlusionBlock = argv[i + 1];
            i += 2;
        }
        if (i < argc && strcmp(argv[i], "--tile-scene") == 0)
        {
            options.tileScene = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--physics2d-particles") == 0)
        {
            options.physics2DParticles = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--sprite-scene") == 0)
        {
            options.spriteScene = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--render-pipeline-shaders") == 0)
        {
            options.renderPipelineShaders = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--standard-shader") == 0)
        {
            options.standardShader = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--image-invert-shader") == 0)
        {
            options.imageInvertShader = true;
            ++i;
        }
        if (i + 1 < argc && strcmp(argv[i], "--render-pipeline-asset") == 0)
        {
            options.renderPipelineAsset = argv[i + 1];
            if (options.renderPipelineAsset[0] == '\0')
                return false;
            i += 2;
        }
        if (i < argc && strcmp(argv[i], "--animated-bone") == 0)
        {
            options.animatedBone = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--behaviour-reference") == 0)
        {
            options.behaviourReference = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--cube-bundle") == 0)
        {
            options.cubeBundle = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--gi-scene") == 0)
        {
            options.giScene = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--splash-screen") == 0)
        {
            options.splashScreen = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--no-mouse-events") == 0)
        {
            options.noMouseEvents = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--cluster-inputs") == 0)
        {
            options.clusterInputs = true;
            ++i;
        }
        if (i + 1 < argc && strcmp(argv[i], "--network-prefab") == 0)
        {
            options.networkPrefabScript = argv[i + 1];
            i += 2;
        }
        if (i + 1 < argc && strcmp(argv[i], "--vr-devices") == 0)
        {
            if (!SplitClassNames(argv[i + 1], options.vrDevices))
                return false;
            i += 2;
        }
        if (i + 1 < argc && strcmp(argv[i], "--stereo-rendering-path") == 0)
        {
            if (strcmp(argv[i + 1], "0") != 0 && strcmp(argv[i + 1], "1") != 0)
                return false;
            options.stereoRenderingPath = argv[i + 1][0] - '0';
            i += 2;
        }
        if (i + 1 < argc && strcmp(argv[i], "--preloaded-plugins") == 0)
        {
            if (!SplitClassNames(argv[i + 1], options.preloadedPlugins))
                return false;
            i += 2;
        }
        if (i + 1 < argc && strcmp(argv[i], "--company") == 0)
        {
            options.companyName = argv[i + 1];
            i += 2;
        }
        if (i + 1 < argc && strcmp(argv[i], "--product") == 0)
        {
            options.productName = argv[i + 1];
            i += 2;
        }
        if (i + 1 < argc && strcmp(argv[i], "--display-resolution-dialog") == 0)
        {
            const char* mode = argv[i + 1];
            if (strlen(mode) != 1 || mode[0] < '0' || mode[0] > '2')
                return false;
            options.displayResolutionDialog = mode[0] - '0';
            i += 2;
        }
        while (ParseConnectOption(argc, argv, i, options))
        {
        }
        if (i < argc && strcmp(argv[i], "--physics2d-root-motion") == 0)
        {
            options.physics2DRootMotion = true;
            ++i;
        }
        if (i < argc && strcmp(argv[i], "--animator-controller") == 0)
        {
            options.animatorController = true;
            ++i;
        }
        const bool needsAddress = !options.crashReportPath.empty() || !options.analyticsConfigPath.empty();
        if (needsAddress && options.connectPortFile == nullptr)
            return false;
    }
    if (i != argc - 1 || argv[i][0] == '-')
        return false;
    options.folder = argv[i];
    return true;
}
}

int main(int argc, char** argv)
{
    BuilderOptions options;
    if (!ParseOptions(argc, argv, options))
    {
        fprintf(stderr, "usage: %s [--sample-game [--linear] [--no-shadows] [--first-frame-only | --without-arm | --without-2d-agent-and-ui | --renderer-crowd] [--arms N] [--particles N] [--deferred] [--sprite-out-of-view] [--agent-renderer-off] | --scripts CLASS[,CLASS...] [--graphics [--vulkan-first]] [--components CLASS[,CLASS...] [--texture FIELD [--texels]]] [--object-fixtures] [--text-resource] [--particle-material] [--lit-material] [--physics-world] [--navmesh-floor] [--physics2d-body | --physics2d-collision | --physics2d-particles | --physics2d-tiles | --physics2d-joints | --tile-scene | --terrain-scene | --occlusion-scene BLOCK | --sprite-scene] [--render-pipeline-shaders] [--standard-shader] [--image-invert-shader] [--render-pipeline-asset CLASS] [--animated-bone] [--behaviour-reference] [--cube-bundle] [--gi-scene] [--splash-screen] [--no-mouse-events] [--cluster-inputs] [--network-prefab CLASS] [--vr-devices NAME[,NAME...]] [--stereo-rendering-path 0|1] [--preloaded-plugins NAME[,NAME...]] [--company NAME] [--product NAME] [--display-resolution-dialog 0|1|2] [--connect-port-file FILE] [--cloud-project-id ID] [--bundle-version VERSION] [--crash-report-path PATH] [--analytics-test-paths CONFIG_PATH EVENT_PATH] [--physics2d-root-motion] [--animator-controller] [--procedural-material PACKAGE] [--procedural-inputs PACKAGE] [--procedural-rounding PACKAGE]] FOLDER\n", argv[0]);
        return 2;
    }
    if (!InitializeObjectModelForTool())
        return 1;
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    databuilder::DataFolderDescription description =
        options.sampleGame ? databuilder::SampleGameDataFolder(options.linear, !options.noShadows && !options.firstFrameOnly && !options.rendererCrowd)
                           : databuilder::DefaultDataFolder();
    // The engine logo's sprite class is linked into this program only.
    description.fillBuiltinResources = &databuilder::FillEngineLogoSprite;
    // The sample game's physics, sound, animation and particle classes are linked into this program only.
    databuilder::SetSampleGameArmLoad(options.armLoad);
    databuilder::SetFirstFrameDeferredShading(options.deferred);
    databuilder::SetSampleSpriteOutOfView(options.spriteOutOfView);
    databuilder::SetSampleAgentRendererOff(options.agentRendererOff);
    if (options.sampleGame && options.rendererCrowd)
        description.scenes[0].addLevelAssets = &databuilder::AddRendererCrowd;
    else if (options.sampleGame && !options.firstFrameOnly)
        description.scenes[0].addLevelAssets = options.withoutArm          ? &databuilder::AddSampleGameWorld
                                                : options.without2DAgentAndUi ? &databuilder::AddSampleGameEarlierScene
                                                                            : &databuilder::AddWholeSampleGame;
    if (options.scripted)
    {
        // One root, so that each script runs once; the null device, as batch mode uses, or with
        // graphics OpenGL core and the built-in shaders it draws with.
        description.scenes[0].scripts = options.scripts;
        description.scenes[0].extraComponents = options.components;
        if (options.textureField != nullptr)
        {
            description.scenes[0].levelAssets = {databuilder::AssetDescription{"Texture2D", "LevelTexture", {}}};
            description.scenes[0].rootReferences = {databuilder::FieldReference{options.textureField, 0}};
            if (options.texels)
                description.scenes[0].customizeLevel = &FillLevelTexels;
        }
        description.scenes[0].rootCount = 1;
        description.scenes[0].childrenPerRoot = 0;
        description.graphicsAPIs = options.vulkanFirst ? std::vector<int32_t>{21, 17, 4}
                                   : options.graphics  ? std::vector<int32_t>{17, 21, 4}
                                                       : std::vector<int32_t>{4};
        description.builtinResources = options.graphics;
        if (options.objectModelFixtures)
            databuilder::AddObjectModelFixtures(description);
        // Text read back whole, zero byte and all, or cut at it.
        if (options.textResource)
            description.resources.push_back({"fixtures/text", "TextAsset", "", std::string("ab\0cd", 5)});
        // The sample kernel buf[i] = i * scale, for scripts that load and dispatch it.
        if (options.computeResource)
            description.resources.push_back({"compute/scaledindex", "ComputeShader", "", "Test-ScaledIndex.json"});
        if (options.probeResource)
            description.resources.push_back({"probes/fourprobes", "LightProbes", "", ""});
        // The packed additive particle shader's material, for scripts that give it to their particles.
        if (options.particleMaterial)
            description.resources.push_back({"materials/particles-additive", "Material", "", "Particles-Additive.json"});
        // The sample game's lit shader (one directional light and the flat ambient over _MainTex)
        // in a material, for scripts that light what they draw.
        if (options.litMaterial)
            description.resources.push_back({"materials/lit", "Material", "", "SampleLitTexture.json"});
        if (options.physicsWorld)
            description.scenes[0].addLevelAssets = &databuilder::AddPhysicsRunWorld;
        if (options.navMeshFloor)
            description.scenes[0].addLevelAssets = &databuilder::AddNavMeshFloorRun;
        if (options.physics2DBody)
            description.scenes[0].addLevelAssets = &databuilder::AddPhysics2DRunBody;
        if (options.physics2DCollision)
            description.scenes[0].addLevelAssets = &databuilder::AddPhysics2DCollisionRun;
        if (options.physics2DParticles)
            description.scenes[0].addLevelAssets = &databuilder::AddPhysics2DParticleRun;
        if (options.physics2DTiles)
            description.scenes[0].addLevelAssets = &databuilder::AddPhysics2DTileRun;
        if (options.physics2DJoints)
            description.scenes[0].addLevelAssets = &databuilder::AddPhysics2DJointsRun;
        if (options.physics2DRootMotion)
            description.scenes[0].addLevelAssets = &databuilder::AddPhysics2DRootMotionRun;
        if (options.tileScene)
            description.scenes[0].addLevelAssets = &databuilder::AddTileScene;
        if (options.terrainScene)
        {
            description.scenes[0].addLevelAssets = &databuilder::AddTerrainScene;
            description.terrainShaders = true;
        }
        if (!options.occlusionBlock.empty())
        {
            databuilder::SetOcclusionSceneBlock(options.occlusionBlock);
            description.scenes[0].addLevelAssets = &databuilder::AddOcclusionScene;
        }
        if (options.animatedBone)
            description.scenes[0].addLevelAssets = &databuilder::AddAnimatedBone;
        databuilder::SetStoresAnimatorController(options.animatorController);
        // A procedural material with its package and outputs, for scripts that load and rebuild it.
        if (!options.proceduralPackage.empty())
        {
            const std::string package = options.proceduralPackage;
            description.resources.push_back({"procedural/checker", "ProceduralMaterial", "", "",
                                             [package](databuilder::FileUnderConstruction& file) { return databuilder::AddProceduralMaterialResource(file, package); }});
        }
        // A procedural material whose inputs round and clamp what scripts set.
        if (!options.proceduralRoundingPackage.empty())
        {
            const std::string package = options.proceduralRoundingPackage;
            description.resources.push_back({"procedural/rounding", "ProceduralMaterial", "", "",
                                             [package](databuilder::FileUnderConstruction& file) { return databuilder::AddProceduralRoundingResource(file, package); }});
        }
        // A procedural material whose image inputs read textures of the same file.
        if (!options.proceduralInputsPackage.empty())
        {
            const std::string package = options.proceduralInputsPackage;
            description.resources.push_back({"procedural/inputs", "ProceduralMaterial", "", "",
                                             [package](databuilder::FileUnderConstruction& file) { return databuilder::AddProceduralInputsResource(file, package); }});
        }
        if (options.spriteScene)
            description.scenes[0].addLevelAssets = &databuilder::AddSpriteRunScene;
        if (options.behaviourReference)
            description.scenes[0].addLevelAssets = &databuilder::AddBehaviourReferenceScene;
        // The sample game's first frame in the level, and its cube's objects in a bundle beside it.
        if (options.cubeBundle)
            description.scenes[0].firstFrameContent = true;
        if (options.clusterInputs)
            description.customizeGlobalManagers = &databuilder::StoreClusterInputs;
        // A networked game: the prefab every peer creates by its asset id, and the scene's
        // network views (from --components) numbered as a scene's views.
        if (!options.networkPrefabScript.empty())
        {
            const std::string script = options.networkPrefabScript;
            description.customizeGlobalManagers = [script](databuilder::FileUnderConstruction& managers) {
                return databuilder::StoreNetworkPrefab(managers, script);
            };
            const auto levelBefore = description.scenes[0].customizeLevel;
            description.scenes[0].customizeLevel = [levelBefore](databuilder::FileUnderConstruction& level) {
                return (!levelBefore || levelBefore(level)) && databuilder::NumberSceneNetworkViews(level);
            };
        }
        // The realtime GI box: its data files beside the scene, its lightmap settings and its
        // light probe set, a level asset the settings point to; its walls and panel as renderers
        // lit by the GI lightmap, and a camera looking into it.
        if (options.giScene)
        {
            // The player finds a built scene's GI data by its level file's name.
            const std::string folder = options.folder, scenePath = "level0";
            description.scenes[0].levelAssets.push_back(databuilder::AssetDescription{"LightProbes", "GIBoxProbes", {}});
            description.scenes[0].customizeLevel = [folder, scenePath](databuilder::FileUnderConstruction& level) {
                LightmapSettings* settings = static_cast<LightmapSettings*>(level.Find(LightmapSettings::GetTypeStatic()));
                LightProbes* probes = static_cast<LightProbes*>(level.Find(LightProbes::GetTypeStatic()));
                if (settings == nullptr || probes == nullptr || !gibake::AddGIBoxScene(level, folder, scenePath, *settings))
                    return false;
                const std::vector<float>& corners = gibake::BoxProbes().positions;
                std::vector<Vector3f> positions;
                for (size_t i = 0; i + 2 < corners.size(); i += 3)
                    positions.push_back(Vector3f(corners[i], corners[i + 1], corners[i + 2]));
                databuilder::FillProbeSet(*probes, positions.data(), int(positions.size()), gibake::kBoxProbeCells, gibake::kBoxProbeCellCount);
                // The GI probe set writes the coefficients of all of them, from the first on.
                ProbeSetIndex index;
                index.m_Hash = gibake::HashOfName(gibake::BoxProbes().name);
                index.m_Size = int32_t(positions.size());
                probes->GetDataForEditing().m_ProbeSets.push_back(index);
                settings->SetLightProbes(probes->GetInstanceID());
                return true;
            };
            // The box's game lights renderers from proxy volumes, on whichever tier the device
            // runs, and its scripts can show a renderer's volume texel.
            const auto managersBefore = description.customizeGlobalManagers;
            description.customizeGlobalManagers = [managersBefore](databuilder::FileUnderConstruction& managers) {
                GraphicsSettings* graphics = static_cast<GraphicsSettings*>(managers.Find(GraphicsSettings::GetTypeStatic()));
                if (graphics == nullptr || !databuilder::AddProxyVolumeProbeShader(managers))
                    return false;
                for (int32_t tier = 0; tier < 3; ++tier)
                    graphics->GetTierSettings(tier).enableLPPV = true;
                return !managersBefore || managersBefore(managers);
            };
        }
        description.renderPipelineShaders = options.renderPipelineShaders;
        description.standardShader = options.standardShader;
        description.imageInvertShader = options.imageInvertShader;
        // The pipeline and its skybox come from the game's data, as in a shipped game.
        if (options.renderPipelineAsset != nullptr)
        {
            description.renderPipelineAssetClass = options.renderPipelineAsset;
            const auto levelBefore = description.scenes[0].customizeLevel;
            description.scenes[0].customizeLevel = [levelBefore](databuilder::FileUnderConstruction& level) {
                return (!levelBefore || levelBefore(level)) && databuilder::AddOneColourSkybox(level);
            };
        }
        description.splashScreen = options.splashScreen;
        description.usesOnMouseEvents = !options.noMouseEvents;
        description.enabledVRDevices = options.vrDevices;
        description.stereoRenderingPath = options.stereoRenderingPath;
        description.preloadedPlugins = options.preloadedPlugins;
        if (options.companyName != nullptr)
            description.companyName = options.companyName;
        if (options.productName != nullptr)
            description.productName = options.productName;
        description.displayResolutionDialog = options.displayResolutionDialog;
        databuilder::ConnectServicesDescription& services = description.connectServices;
        services.cloudProjectId = options.cloudProjectId;
        services.bundleVersion = options.bundleVersion;
        if (options.connectPortFile != nullptr)
        {
            const std::string address = LoopbackAddressFromPortFile(options.connectPortFile);
            if (address.empty())
            {
                DestroyFileSystem();
                return 1;
            }
            if (!options.crashReportPath.empty())
                services.crashReportUrl = address + options.crashReportPath;
            if (!options.analyticsConfigPath.empty())
            {
                services.analyticsConfigUrl = address + options.analyticsConfigPath;
                services.analyticsEventUrl = address + options.analyticsEventPath;
            }
        }
    }
    // The cube bundle is written while the first level is, beside it.
    if (options.sampleGame || options.cubeBundle)
    {
        const auto before = description.scenes[0].addLevelAssets;
        description.scenes[0].addLevelAssets = [before](databuilder::FileUnderConstruction& level, const std::string& folder, int buildIndex,
                                                        std::vector<Object*>& assets) {
            return (!before || before(level, folder, buildIndex, assets)) && databuilder::WriteCubeBundle(folder);
        };
    }
    bool written = databuilder::WriteDataFolder(options.folder, description);
    DestroyFileSystem();
    if (!written)
    {
        fprintf(stderr, "error: the data folder could not be written to '%s'\n", options.folder);
        return 1;
    }
    return 0;
}
