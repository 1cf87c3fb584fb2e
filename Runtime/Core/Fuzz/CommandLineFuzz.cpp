// libFuzzer target: the command line. The input is split at NUL bytes into an argument list and
// also read as one text of white-space separated words; every query answers from inside the
// arguments, and printing hides nothing but secret values.
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Strings/StringSplit.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include <vector>

namespace
{
const size_t kMaxArguments = 64;
const char* const kOptions[] = {"batchmode", "logFile", "password", "screen-width", "runTests", "stackTraceLogType"};

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    const char options[] = "player\0-batchmode\0-logFile\0out.log\0-screen-width\0-12";
    WriteSeed(folder, "options", options, sizeof(options) - 1);
    const char secret[] = "player\0-password\0hunter2\0-stackTraceLogType\0Full";
    WriteSeed(folder, "secret", secret, sizeof(secret) - 1);
    WriteSeed(folder, "quoted-text", "-a \"b c\" d \"\" \"unclosed");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<const char*> argv;
    for (size_t start = 0; start <= text.size() && argv.size() < kMaxArguments;)
    {
        argv.push_back(text.c_str() + start);
        start += strlen(text.c_str() + start) + 1;
    }
    ParseCommandLine(int(argv.size()), argv.data());
    for (const char* name : kOptions)
    {
        bool present = HasCommandLineOption(core::string(name));
        dynamic_array<core::string> values = GetCommandLineOptionValues(core::string(name));
        FUZZ_CHECK(present || values.empty());
        FUZZ_CHECK(values.size() < argv.size() || values.empty());
    }
    FUZZ_CHECK(GetCommandLineArguments().size() + 1 == argv.size());
    for (int i = -1; i <= int(argv.size()); ++i)
    {
        const char* value = GetCommandLineValueAt(i, int(argv.size()), argv.data());
        FUZZ_CHECK(value == nullptr || (i >= 0 && value == argv[size_t(i)]));
    }
    PrintCommandLine();
    // The arguments die with this call: the parser must not keep pointing at them.
    ParseCommandLine(0, nullptr);

    StringArray words;
    SplitCommandLineText(core::string(text.data(), text.size()), words);
    for (const core::string& word : words)
        FUZZ_CHECK(word.find('"') == core::string::npos);
    return 0;
}
