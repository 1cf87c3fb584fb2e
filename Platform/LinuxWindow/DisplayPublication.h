#pragma once
// Hands scripts their display list: one handle per display of the display table (0, 1, 2 ...),
// given once after the graphics device exists.
// Threads: main thread only.
void PublishDisplaysToScripts();
