#pragma once
// Writes a data folder the player can run, through the engine's own serializer: the global
// managers with the build's scene list, their assets file, and per scene its "level%d" file and
// its "sharedassets%d.assets" file, each shared-assets file with its PreloadData at local
// identifier 1.
#include <cstdint>
#include <string>
#include <utility>
#include <functional>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// A reference field, by its name in the class's type tree, and the asset it points to: an index
// into the assets of the same file.
struct FieldReference
{
    std::string field;
    int asset = -1;
};

// One asset object of a scene's files.
struct AssetDescription
{
    std::string className;
    std::string name;
    // The asset's reference fields that point to other assets of its file.
    std::vector<FieldReference> references;
};

struct SceneDescription
{
    std::string path;  // as listed in the build settings, e.g. "Assets/Main.scene"
    int rootCount = 1;
    int childrenPerRoot = 0;
    // Components of the named classes added to every game object after its Transform.
    std::vector<std::string> extraComponents;
    // Roots are stored active when they run scripts, or when this is set.
    bool activeRoots = false;
    // Script classes of the game's "Assembly-CSharp.dll" (empty namespace): the level stores one
    // script per class and every root game object gets one behaviour running each, in order.
    std::vector<std::string> scripts;
    // The settings classes the scene stores, one object per entry (a class may repeat).
    std::vector<std::string> settings = {"OcclusionCullingSettings", "RenderSettings", "LightmapSettings", "NavMeshSettings"};
    // Assets stored in the level file after its game objects (embedded in the scene).
    std::vector<AssetDescription> levelAssets;
    // Adds assets of classes the builder's own program does not link (audio clips) to the level
    // file after the level assets, appending them to `assets`: references reach them by the
    // indices after the level assets'. False fails the scene.
    std::function<bool(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets)> addLevelAssets;
    // Changes the level's objects once they are all made, before the file is written (a settings
    // object's values, the components' fields). False fails the scene.
    std::function<bool(FileUnderConstruction& level)> customizeLevel;
    // The reference fields of the roots' extra components that point to level assets: each is set
    // on every extra component that has it.
    std::vector<FieldReference> rootReferences;
    // Assets stored in "sharedassets%d.assets" after its PreloadData, at local identifiers 2, 3, ...
    std::vector<AssetDescription> sharedAssets;
    // The shared assets the PreloadData lists.
    std::vector<int> preloadedAssets;
    // The sample game's first frame (a camera, a light and a lit, textured cube) in this level.
    bool firstFrameContent = false;
    // Extra root game objects stored with the tag id given (which the tag manager may not define).
    std::vector<std::pair<std::string, int>> taggedRoots;
};

// An asset of the resources table, stored in "globalgamemanagers": a texture, a text asset, a
// compute shader packed from the project's sources, the four-probe light probe set, a material
// drawing with a shader packed from them, or a prefab (a game object with a Transform and one
// component of componentClass).
struct ResourceDescription
{
    std::string path;  // the table's lower-case key, e.g. "textures/grass"
    std::string className;  // "Texture2D", "TextAsset", "ComputeShader", "LightProbes", "Material", or "GameObject" for a prefab
    std::string componentClass;
    std::string text = {};  // a text asset's bytes; a compute shader's description file in the compute sources; a material's shader description file
    // Makes the object (and what it refers to) in the file instead, for classes the builder's
    // library does not link; null fails the build.
    std::function<Object*(FileUnderConstruction& file)> make = {};
};

// A game's connected services: its cloud project id and application version (player settings)
// and the connect settings' crash-report address and analytics test addresses. Empty values keep
// the defaults; a non-empty address switches its service on (analytics in test mode).
struct ConnectServicesDescription
{
    std::string cloudProjectId;
    std::string bundleVersion;
    std::string crashReportUrl;
    std::string analyticsConfigUrl;
    std::string analyticsEventUrl;

    // Games that name none of these carry no connect settings and no analytics, crash-report or
    // performance manager, so their runs start no analytics session.
    bool Requested() const
    {
        return !cloudProjectId.empty() || !bundleVersion.empty() || !crashReportUrl.empty() || !analyticsConfigUrl.empty() ||
               !analyticsEventUrl.empty();
    }
};

struct DataFolderDescription
{
    std::vector<SceneDescription> scenes;
    // The build's renderer list, in the order the player tries them (4 is the null device).
    std::vector<int> graphicsAPIs;
    // The player settings' names; the prefs folder is named after them.
    std::string companyName;
    std::string productName;
    // Writes "Resources/tovan default resources": an object at the local identifier of every
    // built-in resource whose class is part of the program.
    bool builtinResources = false;
    // The settings the sample game's first frame is drawn with, the shaders its ScriptMapper
    // finds and the graphics settings' screen-space shadows shader; in linear colour space when
    // asked.
    bool firstFrameSettings = false;
    bool linearColorSpace = false;
    // The quality settings' shadows; off, the directional light's shadow is not drawn.
    bool qualityShadows = true;
    // The tag manager's user tags, from tag id 20000 on.
    std::vector<std::string> userTags;
    std::vector<ResourceDescription> resources;
    // Maps the shaders a script render pipeline draws with (see AddRenderPipelineShaders).
    bool renderPipelineShaders = false;
    // Maps a shader named "Standard" (see AddStandardShader).
    bool standardShader = false;
    // Maps the terrain engine's shaders (see AddTerrainShaders).
    bool terrainShaders = false;
    // The build settings' "enabledVRDevices", in order of preference.
    std::vector<std::string> enabledVRDevices;
    // The player settings' stereo rendering path (1: both eyes in one pass, side by side).
    int stereoRenderingPath = 0;
    // The build settings' "preloadedPlugins": native plug-ins loaded before the first scene.
    std::vector<std::string> preloadedPlugins;
    ConnectServicesDescription connectServices;
    // The player settings' "displayResolutionDialog" when 0 or more: 0 never shows the screen
    // selector, 1 shows it before every start, 2 only with "-show-screen-selector". Below 0 the
    // game keeps what its settings write (the sample game never shows it).
    int32_t displayResolutionDialog = -1;
    // The graphics settings' render pipeline: a behaviour of this script class of the game's
    // assembly, stored with the global managers' assets (see AddRenderPipelineAsset); none when
    // empty.
    std::string renderPipelineAssetClass;
    // The start-up splash on, showing the engine logo alone (see kSplashBackground) instead of
    // no splash.
    bool splashScreen = false;
    // The build settings' "usesOnMouseEvents": whether scripts get the scene's mouse messages.
    bool usesOnMouseEvents = true;
    // Fills built-in resources of classes the builder's library does not link (the engine logo's
    // sprite) in the built-in resources file before it is written; false fails the build.
    std::function<bool(FileUnderConstruction& builtin)> fillBuiltinResources;
    // Changes the global managers once they are all made, before the file is written, for
    // managers of classes the builder's own library does not link. False fails the build.
    std::function<bool(FileUnderConstruction& managers)> customizeGlobalManagers;
};

// The splash of a game written with splashScreen: background colour, light logo style (1), no
// animation, no overlay.
struct SplashLook
{
    float background[4];
    int32_t logoStyle;
};
extern const SplashLook kSplashLook;

// The object-model fixtures scripts test against: the scene paths "Assets/Levels/Level0.tovan"
// and "Assets/Levels/Intro.tovan", the user tag "Enemy" and a root whose tag is undefined, and
// the resources "textures/grass" (a texture) and "prefabs/crate" (a prefab with a LODGroup).
void AddObjectModelFixtures(DataFolderDescription& description);

// The default game: scenes Main and Level1.
DataFolderDescription DefaultDataFolder();

// The sample game: "Assets/Scenes/Level0.scene" with the first frame's camera, light and lit cube,
// whose script moves on to "Assets/Scenes/Level1.scene" in batch mode, whose script ends the run.
DataFolderDescription SampleGameDataFolder(bool linearColorSpace = false, bool qualityShadows = true);

// False (with an error logged) when a file cannot be written or a reference names a field or an
// asset the scene does not have. The object model must be set up.
[[nodiscard]] bool WriteDataFolder(const std::string& folder, const DataFolderDescription& description);

// The name of a builder-written root game object: the scene's name, "Root" and its index.
std::string RootName(const std::string& sceneName, int index);
}
