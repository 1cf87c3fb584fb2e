#pragma once
// What the module connects outside itself when it starts: its interface object, through which
// script behaviours reach OnGUI (removed at clean-up; a second install keeps the first), and the
// two player-loop entries (they stay installed). Tests call them to run the module's parts alone.
void InstallIMGUIInterface();
void RemoveIMGUIInterface();
void InstallIMGUIPlayerLoopEntries();
