#pragma once
// Writes audio clips the way a game ships them: an assets file of AudioClip objects and a resource
// file holding their encoded data (WAV, Ogg Vorbis, FLAC or MP3 as given), each clip naming its
// range of the resource file.
#include <cstdint>
#include <string>
#include <vector>

class Object;

namespace databuilder
{
struct AudioClipAsset
{
    std::string name;
    std::string payload;  // the encoded bytes, written to the resource file as they are
    int32_t frequency = 44100;
    int32_t channels = 1;
    int32_t bitsPerSample = 16;
    float length = 0.0f;
    int32_t loadType = 0;
    int32_t compressionFormat = 0;
    bool preloadAudioData = true;
    // Damaged data for the loader's checks: the stored path replaces the resource file's name when
    // not empty, and sizeDelta is added to the stored size.
    std::string storedSource;
    int64_t sizeDelta = 0;
};

class FileUnderConstruction;

// Adds the clips to a file being written and writes their resource file `resourceName` in
// `folder`; each clip object is appended to `objects`. False (logged) when a clip cannot be made
// or the resource file cannot be written.
[[nodiscard]] bool AddAudioClips(FileUnderConstruction& file, const std::string& folder, const std::string& resourceName,
    const std::vector<AudioClipAsset>& clips, std::vector<Object*>& objects, std::vector<uint64_t>* offsets = nullptr);

// The payloads start at multiples of 16 after a 16-byte lead, so that no offset is 0.
// `resourceName` is the path the clips store (relative to the game's data folder).
// False (logged) when a file cannot be written. The object model must be set up.
[[nodiscard]] bool WriteAudioClipAssets(const std::string& folder, const std::string& assetsName, const std::string& resourceName,
    const std::vector<AudioClipAsset>& clips, std::vector<uint64_t>* offsets = nullptr);
}
