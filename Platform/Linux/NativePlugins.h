#pragma once
// Native plug-ins: shared objects anywhere under the data folder's "Plugins" folder.
#include "Runtime/Core/Containers/String.h"

// Opens every plug-in file once and keeps it loaded for the life of the process, retrying the
// ones that failed while a pass loads at least one more, so plug-ins that need one another load
// in any order. A file is a plug-in when its name ends with ".so" or holds ".so." and does not
// end with ".meta" (any case). Prints "Preloaded '%s'\n" per file and lists what never loaded.
// True when at least one file loaded.
bool PreloadNativePlugins();

// The plug-in file for a name such as "foo" or "sub/foo": lib<name>.so in the "x86_64" folder
// of the plug-ins folder (when that exists), else in the plug-ins folder itself. A name without
// such a file comes back unchanged when it holds no '/' (the system's search path then applies).
// A name with a ".." component, or a '/' but no file, is refused with an error and gives the
// empty text, which callers must not open. Linked folders below the plug-ins folder are not
// followed.
core::string FindNativePluginPath(const char* name);

// JoinPath(JoinPath(folder, directory part of name), "lib" + last component + ".so").
core::string BuildPluginLibraryPath(const core::string& name, const core::string& folder);
