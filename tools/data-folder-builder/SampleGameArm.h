#pragma once
// The sample game's animated arm and its particles, in level 0 beside the world: a skinned arm of
// two bones whose Animator bends the elbow through a controller once the game's script pulls the
// trigger "Go", and a particle system that emits magenta billboards straight up. Written through
// the scene writer's level-asset hook, as the animation and particle classes are linked only into
// the builder's own program.

#include <cstdint>
#include <string>
#include <vector>

class Object;

namespace databuilder
{
class FileUnderConstruction;

// How much the arm and the particles weigh on a frame, for the benchmarks that scale them: the number
// of arms (the game's own, then copies without its script that bend in a loop) and the particle
// system's limit, emitted at a rate that keeps that many alive (0: the game's own 100 at 10 a second).
struct SampleArmLoad
{
    int32_t armCount = 1;
    int32_t particleCount = 0;
};
// The load the next level written takes; the game's own is the default.
void SetSampleGameArmLoad(const SampleArmLoad& load);

// The world of AddSampleGameWorld, then the arm and the particles.
[[nodiscard]] bool AddSampleGameWorldAndArm(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
// The level-asset hook of the sample game: AddSampleGameWorldAndArm's, then the 2D corner of
// AddSampleGame2D, the agent of AddSampleGameAgent and the screen-space layer of AddSampleGameUi.
[[nodiscard]] bool AddWholeSampleGame(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);
// The scene as it was before the 2D corner, the agent, the screen-space layer and the tone's bundle,
// the benchmarks' baseline: the world with the tone in level 0, the arm and the particles.
[[nodiscard]] bool AddSampleGameEarlierScene(FileUnderConstruction& level, const std::string& folder, int buildIndex, std::vector<Object*>& assets);

// Adds the arm (bones, skinned mesh, lit material, clip, controller, Animator and its script) and
// the particle system (with its renderer, material and script) to level 0, which already holds the
// first frame and its lit shader. False (logged) when a piece cannot be made.
[[nodiscard]] bool AddSampleGameArmAndParticles(FileUnderConstruction& level);
}
