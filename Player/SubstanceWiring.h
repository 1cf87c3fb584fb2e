#pragma once
// The procedural materials' wiring row: the frame's procedural-material step and the scene loads'
// wait run the generation system's update, loads stamp the system's load counter, and the
// material instantiation of renderers clones procedural materials through their own copy. From
// the row's install to its removal at final teardown.
void InstallSubstanceWiring();
void RemoveSubstanceWiring();
