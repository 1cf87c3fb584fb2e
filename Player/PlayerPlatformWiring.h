#pragma once
// The player executable is where the layers meet: the services that higher layers give lower
// ones are installed here, before anything starts.

// Everything that must be in place before the file system exists and the engine initialises:
// the local disk handler, the data folder, the log's and the scripting bridge's hooks, the
// platform's window system, screen manager and focus handling, the splash and plug-in hooks,
// and the time manager's clocks for the delayed calls.
void InstallPlayerServices();
