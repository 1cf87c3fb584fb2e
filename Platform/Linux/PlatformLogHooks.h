#pragma once
// Installs the platform's services in the log's hooks, once at start-up: the native stack trace
// for log types set to the full trace, opening the log with the desktop's default program, and
// the prefs folder as the place of "Player.log".
void InstallPlatformLogHooks();
