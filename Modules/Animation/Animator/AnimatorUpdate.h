#pragma once
// How a frame reaches the Animators. Every animation output names two director stage callbacks, a
// prepare and a process one; the director calls each with all outputs that named it, and the
// callback updates every Animator those outputs target at once: one record per Animator, the
// per-Animator evaluation as parallel jobs, and the main-thread steps (events, script callbacks,
// root motion, property writes) between the job batches.
//
// Jobs: one per cluster of records that reach a common playable (so no playable is evaluated by two
// jobs at once; the bindings were refreshed on the main thread before), and one write job per
// Transform hierarchy (so no two jobs write one hierarchy). Each batch is waited for before the
// next main-thread step.
#include <cstdint>

class PlayableOutput;

// The one update function: the prepare pass, the process pass or both for the Animators the
// outputs target. `force` updates disabled Animators too (a script's Animator.Update).
void UpdateAnimators(PlayableOutput* const* outputs, int32_t count, bool prepare, bool process, bool force);

// The director stage callbacks of the animation outputs.
void PrepareAnimatorsStage(PlayableOutput* const* outputs, int32_t count);
void ProcessAnimatorsStage(PlayableOutput* const* outputs, int32_t count);
