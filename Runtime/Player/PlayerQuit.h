#pragma once
// Quitting: scripts are offered the quit first ("OnApplicationQuit") and may cancel it by
// clearing the input manager's quit flags, unless the quit is forced; an accepted quit shuts the
// engine down.
// Threads: main thread only.

// Whether the quit goes ahead; an accepted quit prepares the shutdown (cursor, preloading,
// scenes). Accepted at once without player settings.
[[nodiscard]] bool DecidePlayerQuit(bool force);
// Decides with the player paused; a refused quit restores the pause state it had before. An
// accepted quit runs the quit callbacks and shuts everything down; true then.
[[nodiscard]] bool RequestPlayerQuit(bool force);
