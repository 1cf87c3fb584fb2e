#pragma once
// The object model as the command-line tools need it (the data-folder builder, the shader packer,
// the serialized-file dump): the same registration order as the player's start, so that message
// handlers find their messages numbered and every class its type index, but no world that plays.
// The tools make, write and read objects; none of them runs a game.

// False when the linked classes cannot be numbered (logged).
[[nodiscard]] bool InitializeObjectModelForTool();
