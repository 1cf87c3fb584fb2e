// The cleaned log: a second file that receives each entry without stack trace or file and line.
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/Internal/LogInternal.h"
#include "Runtime/Threads/Mutex.h"
#include <cerrno>
#include <sys/stat.h>

// Written only under the log lock (handlers run under it).
static FILE* s_CleanedLogStream = nullptr;

static void WriteToCleanedLogFile(int32_t, const char* format, va_list args)
{
    if (s_CleanedLogStream == nullptr)
        return;
    vfprintf(s_CleanedLogStream, format, args);
    fflush(s_CleanedLogStream);
}

// Creates the folder and any missing ancestors; true when it exists afterwards.
static bool CreateFolderWithParents(const core::string& folder)
{
    if (folder.empty())
        return true;
    core::string partial(kMemTempAlloc);
    partial.reserve(folder.size());
    for (size_t i = 0; i <= folder.size(); ++i)
    {
        if (i == folder.size() || (folder[i] == '/' && i != 0))
        {
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < folder.size())
            partial.push_back(folder[i]);
    }
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool OpenCleanedLogFile()
{
    core::string path = GetCommandLineOptionValue("cleanedLogFile");
    if (path.empty())
    {
        PrintConsole("Unable to open log %s\n", path.c_str());
        return false;
    }
    for (size_t i = 0; i < path.size(); ++i)
        if (path.c_str()[i] == '\\')
            path[i] = '/';

    size_t slash = path.rfind('/');
    if (slash != core::string::npos && slash != 0)
        CreateFolderWithParents(path.substr(0, slash));

    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr)
    {
        PrintConsole("Unable to open log %s\n", path.c_str());
        return false;
    }
    Mutex::AutoLock lock(LogLock());
    if (s_CleanedLogStream != nullptr)
        fclose(s_CleanedLogStream);
    s_CleanedLogStream = file;
    RemoveCleanedLogHandler(WriteToCleanedLogFile);
    AddCleanedLogHandler(WriteToCleanedLogFile);
    return true;
}
