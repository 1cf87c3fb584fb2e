#pragma once
// What the module connects outside itself when it starts: the behaviour hooks through which
// script behaviours reach OnGUI (this module is their one writer; removed at clean-up) and the two
// player-loop entries (they stay installed). Tests call them to run the module's parts alone.
void InstallIMGUIBehaviourHooks();
void RemoveIMGUIBehaviourHooks();
void InstallIMGUIPlayerLoopEntries();
