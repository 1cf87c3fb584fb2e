#pragma once
// The sample game's asset bundle "StreamingAssets/sounds": the tone's AudioClip "tone" and its
// samples, which the game's script loads from the bundle at start instead of finding the clip in
// its first level.
#include <string>

namespace databuilder
{
struct AudioClipAsset;

// The bundle's file name under the data folder, and the clip's name in it.
extern const char kSoundBundlePath[];
extern const char kToneAssetName[];

// Writes the bundle into `dataFolder`'s "StreamingAssets" folder (made when missing): one LZ4
// archive holding the serialized file "CAB-sounds" (the AssetBundle, listing the clip at
// "assets/sounds/tone.wav", and the clip named kToneAssetName) and "CAB-sounds.resource", the
// clip's encoded bytes, which the clip names through the archive's mount path. False (logged) when
// a file cannot be written. The object model and the persistent manager must be set up.
[[nodiscard]] bool WriteSoundBundle(const std::string& dataFolder, const AudioClipAsset& tone);
}
