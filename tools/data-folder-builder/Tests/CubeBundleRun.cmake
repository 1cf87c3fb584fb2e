# A player run of the cube bundle: a game whose first level holds the sample game's first frame
# and whose "StreamingAssets/cube" holds the same cube's objects; its script compares each object
# of the bundle with the level's and the cube drawn from either. Included by the tools' folder
# once the player's script tests are set up.
tovan_add_player_script_test(PlayerCubeBundleScripts SOURCES data-folder-builder/Tests/Scripts/CubeBundleRun.cs CLASSES CubeBundleRun
    EXPECTED data-folder-builder/Tests/Scripts/CubeBundleRun.expected GRAPHICS FRAMES 1000 BUILDER_OPTIONS --cube-bundle)
