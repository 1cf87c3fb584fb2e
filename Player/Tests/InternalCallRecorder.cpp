/*
 * Collects name and function pairs through the internal-call observer and later dumps them as
 * text. File-level statics carry the output path and the names from the start call to the write.
 */
#include "Player/Tests/InternalCallRecorder.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include "Runtime/Mono/ScriptingRuntimeServices.h"

namespace
{
const char* s_Path = nullptr;
bool s_Written = false;
std::map<std::string, const void*> s_Bound;
std::set<std::string> s_Rebound;

void Record(const char* name, const void* function)
{
    // emplace keeps the first function: a name bound to f and then to g stays with f and enters
    // s_Rebound, while a repeat with f changes nothing.
    auto [entry, added] = s_Bound.emplace(name, function);
    if (!added && entry->second != function)
        s_Rebound.insert(name);
}
}

bool StartRecordingInternalCalls(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (strcmp(argv[i], "-test-record-internal-calls") == 0)
        {
            // Points into argv, so argv must outlive the write.
            s_Path = argv[i + 1];
            SetInternalCallObserver(&Record);
            return true;
        }
    }
    return false;
}

void WriteRecordedInternalCalls()
{
    if (s_Path == nullptr || s_Written)
        return;
    // Set before the open, so a failed open is not tried again.
    s_Written = true;
    FILE* file = fopen(s_Path, "w");
    if (file == nullptr)
    {
        fprintf(stderr, "error: cannot write the internal-call record to %s\n", s_Path);
        return;
    }
    for (const auto& [name, function] : s_Bound)
        fprintf(file, "%s\n", name.c_str());
    for (const std::string& name : s_Rebound)
        fprintf(file, "rebound %s\n", name.c_str());
    fclose(file);
}
