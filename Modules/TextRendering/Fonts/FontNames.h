#pragma once
// The process-wide name lists of the font engine: the folders of the operating system's fonts
// and the fallback family names tried for any character no other face has; and the list of the
// operating system's font files. Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

typedef dynamic_array<core::string> FontNameList;

void CreateFontNameLists();
void DestroyFontNameLists();
// The 23 fallback family names, the same on every call; empty when the lists do not exist.
const FontNameList& GetGlobalFallbackFontNames();
// Replaces `out` with the absolute paths of the font files ("ttf", "ttc", "otf", "dfont", in any
// case) under the font root, grouped by folder in walk order, byte order within a folder.
// Symbolic links to folders are followed once each (a folder reached twice is walked once) and
// the walk goes at most 16 folders deep.
void ListOSFontFiles(FontNameList& out);
// The folders the last listing walked.
const FontNameList& GetOSFontFolders();

// The operating system's font folder, "/usr/share/fonts"; tests point it at a tree of their own.
const char* GetOSFontRoot();
void SetOSFontRoot(const char* root);
