// A stand-in for the game's configuration dialog: its window function replays the commands of
// "selector-script.txt" (in the folder of the banner image, the data folder) against the player's
// callbacks and writes what they answered to "selector-log.txt" beside it.
#include <cstdio>
#include <cstring>
#include <string>
#include "Platform/LinuxWindow/ScreenSelectorPlugin.h"

namespace
{
// Filled by SetupTovanCallbacks, which must run before the window function, because Run calls
// these pointers directly.
GetInputBindingRowCallback s_Row;
CaptureInputBindingCallback s_Capture;
GetDisplayResolutionsCallback s_Resolutions;
GetSavedResolutionCallback s_SavedResolution;
SaveResolutionCallback s_SaveResolution;
GetNamesCallback s_QualityNames;
GetSavedIndexCallback s_SavedQuality;
SaveIndexCallback s_SaveQuality;
GetNamesCallback s_DisplayNames;
GetSavedIndexCallback s_SavedDisplay;
SaveIndexCallback s_SaveDisplay;

// The command replay serves only the plug-in that has a window function.
#ifndef SELECTOR_WITHOUT_WINDOW
void LogNames(FILE* log, const char* what, ScreenSelectorSequence<char*>* names)
{
    fprintf(log, "%s", what);
    // The names lie between first and last, with last one past the final name, so an empty
    // sequence logs only the heading. The brackets keep empty names and spaces visible in the log.
    for (char** name = names->first; name != names->last; ++name)
        fprintf(log, " [%s]", *name);
    fprintf(log, "\n");
}

// Commands with numbers are recognized by how many sscanf could read: "save-resolution 800 600"
// yields two instead of three and matches nothing. Unknown commands are passed over without a log
// line. The save commands log nothing either, so a script has to follow them with the matching
// saved command to show their effect.
void Run(const char* command, FILE* log)
{
    int a = 0, b = 0, c = 0;
    if (strcmp(command, "saved-resolution") == 0)
    {
        // Starts at -1 so that the log shows when the callback left a value unwritten.
        int32_t width = -1, height = -1;
        bool windowed = false;
        s_SavedResolution(&width, &height, &windowed);
        fprintf(log, "saved-resolution %d %d %d\n", width, height, windowed ? 1 : 0);
    }
    else if (sscanf(command, "save-resolution %d %d %d", &a, &b, &c) == 3)
        s_SaveResolution(a, b, c != 0);
    else if (sscanf(command, "display-resolutions %d", &a) == 1)
    {
        ScreenSelectorSequence<ScreenSelectorResolution>* list = s_Resolutions(a);
        fprintf(log, "display-resolutions %d:", a);
        for (ScreenSelectorResolution* r = list->first; r != list->last; ++r)
            fprintf(log, " %dx%d", r->width, r->height);
        fprintf(log, "\n");
    }
    else if (strcmp(command, "quality-names") == 0)
        LogNames(log, "quality-names", s_QualityNames());
    else if (strcmp(command, "saved-quality") == 0)
        fprintf(log, "saved-quality %d\n", s_SavedQuality());
    else if (sscanf(command, "save-quality %d", &a) == 1)
        s_SaveQuality(a);
    else if (strcmp(command, "display-names") == 0)
        LogNames(log, "display-names", s_DisplayNames());
    else if (strcmp(command, "saved-display") == 0)
        fprintf(log, "saved-display %d\n", s_SavedDisplay());
    else if (sscanf(command, "save-display %d", &a) == 1)
        s_SaveDisplay(a);
    else if (sscanf(command, "row %d", &a) == 1)
    {
        // Static, to keep 3 * 8192 = 24576 bytes off the stack.
        static char name[8192], primary[8192], secondary[8192];
        s_Row(a, name, primary, secondary);
        fprintf(log, "row %d [%s] [%s] [%s]\n", a, name, primary, secondary);
    }
    else if (sscanf(command, "capture %d %d", &a, &b) == 2)
        fprintf(log, "capture %d\n", s_Capture(a, b != 0) ? 1 : 0);
}
#endif
}

// C linkage and default visibility let the player look this function up in the loaded library by
// its plain name. The order of the parameters is part of the contract, as some of them share a
// type and a swap would still compile.
extern "C" __attribute__((visibility("default"))) void SetupTovanCallbacks(GetInputBindingRowCallback row, CaptureInputBindingCallback capture,
                                                                       GetDisplayResolutionsCallback resolutions, GetSavedResolutionCallback savedResolution,
                                                                       SaveResolutionCallback saveResolution, GetNamesCallback qualityNames,
                                                                       GetSavedIndexCallback savedQuality, SaveIndexCallback saveQuality,
                                                                       GetNamesCallback displayNames, GetSavedIndexCallback savedDisplay,
                                                                       SaveIndexCallback saveDisplay)
{
    s_Row = row;
    s_Capture = capture;
    s_Resolutions = resolutions;
    s_SavedResolution = savedResolution;
    s_SaveResolution = saveResolution;
    s_QualityNames = qualityNames;
    s_SavedQuality = savedQuality;
    s_SaveQuality = saveQuality;
    s_DisplayNames = displayNames;
    s_SavedDisplay = savedDisplay;
    s_SaveDisplay = saveDisplay;
}

#ifndef SELECTOR_WITHOUT_WINDOW
// Answers 1 once the script has been replayed and 0 if the log cannot be opened. A missing script
// is no error: the log then holds just the title, icon and banner. Built with
// SELECTOR_WITHOUT_WINDOW, the library lacks this function and offers only the setup.
extern "C" __attribute__((visibility("default"))) int32_t LoadScreenSelectorWindow(void*, const char* title, const char* iconPath, const char* bannerPath)
{
    std::string folder(bannerPath);
    // Cuts the file name off: "data/banner.bmp" gives "data". The path needs a slash, since
    // without one the whole string would be kept as the folder.
    folder = folder.substr(0, folder.rfind('/'));
    FILE* script = fopen((folder + "/selector-script.txt").c_str(), "r");
    // Mode "w" empties an existing log, so it holds the answers of one run only.
    FILE* log = fopen((folder + "/selector-log.txt").c_str(), "w");
    if (log == nullptr)
    {
        // The script may have been opened although the log was not, so it is closed before
        // leaving.
        if (script != nullptr)
            fclose(script);
        return 0;
    }
    fprintf(log, "title [%s]\nicon [%s]\nbanner [%s]\n", title, iconPath, bannerPath);
    // A command may have up to 254 characters plus its newline; fgets would hand over a longer one
    // in pieces, each run as a command of its own.
    char line[256];
    while (script != nullptr && fgets(line, sizeof(line), script) != nullptr)
    {
        // Drops the newline, which would make the strcmp tests in Run fail. On a last line without
        // one, strcspn stops at the terminator and nothing changes.
        line[strcspn(line, "\n")] = '\0';
        Run(line, log);
    }
    if (script != nullptr)
        fclose(script);
    fclose(log);
    return 1;
}
#endif
