// libFuzzer target: a stored analytics session folder ("s" the header, "g" the type text, "e" the
// event lines) loaded back as the dispatcher loads one after a restart, through a read buffer of
// 1 to 249 bytes, then turned into both layouts of request and report bodies. The input is a
// choice byte (bits 0-2 which files exist, the rest the buffer size), the lengths of "s" and "g"
// (two bytes each), their texts, and the events file. Whatever the files, nothing reads past them,
// and a body counts no more events than the record holds.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include "Modules/CloudWebServices/SessionRecord.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"

using fuzzsupport::FuzzInput;

namespace
{
const char* const kFolderName = "1700000000.00000007";
const char* const kFileNames[3] = {"s", "g", "e"};

struct SessionFolder
{
    core::string root;
    core::string folder;
};

const SessionFolder& Folder()
{
    static SessionFolder* s_Folder = nullptr;
    if (s_Folder == nullptr)
    {
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        const core::string root(fuzzsupport::MakeRunFolder("session-record-fuzz").c_str());
        s_Folder = new SessionFolder{root, JoinPath(root, core::string(kFolderName))};
        FUZZ_CHECK(mkdir(s_Folder->folder.c_str(), 0700) == 0);
    }
    return *s_Folder;
}

std::string Seed(uint8_t choice, const std::string& header, const std::string& type, const std::string& events)
{
    std::string bytes(1, char(choice));
    for (const std::string* text : {&header, &type})
    {
        bytes += char(text->size() & 0xFF);
        bytes += char(text->size() >> 8);
    }
    return bytes + header + type + events;
}

void WriteSeeds(const char* folder)
{
    const std::string header = "{\"appid\":\"abc\",\"userid\":\"u\",\"sessionid\":7}";
    const std::string events = "{\"type\":\"custom\",\"msg\":{\"n\":1}}\n{\"type\":\"device\"}\n";
    // Bits 0-2: all three files; the buffer 1 + (choice >> 3) bytes.
    fuzzsupport::WriteSeed(folder, "whole", Seed(0x07 | (31 << 3), header, "custom", events));
    fuzzsupport::WriteSeed(folder, "small-buffer", Seed(0x07 | (2 << 3), header, "", events + "not an object\n{\"open\":"));
    fuzzsupport::WriteSeed(folder, "events-only", Seed(0x04 | (15 << 3), "", "", events));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SessionFolder& place = Folder();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    size_t lengths[2];
    for (size_t& length : lengths)
        length = size_t(input.Byte()) | size_t(input.Byte()) << 8;
    const std::string texts[3] = {input.Bytes(lengths[0]), input.Bytes(lengths[1]), input.Rest()};
    for (int i = 0; i < 3; ++i)
    {
        const core::string path = JoinPath(place.folder, core::string(kFileNames[i]));
        if ((choice & (1 << i)) != 0)
            FUZZ_CHECK(WriteBytesToFile(texts[i].data(), texts[i].size(), path));
        else
            (void)unlink(path.c_str());
    }

    const size_t bufferSize = 1 + (choice >> 3) * 8;
    char* buffer = static_cast<char*>(malloc(bufferSize));
    SessionRecord record;
    record.rootPath = place.root;
    const bool loaded = record.Load(core::string(kFolderName), buffer, bufferSize);
    free(buffer);
    if (!loaded)
        return 0;
    const size_t count = record.events.Size();
    uint64_t rejected = 0;
    core::string body(kMemTempAlloc);
    FUZZ_CHECK(record.BuildArrayRequestBody(count + 1, core::string("common"), core::string("events"), body, rejected) <= count);
    FUZZ_CHECK(rejected <= count);
    body.clear();
    FUZZ_CHECK(record.BuildLinesRequestBody(count + 1, core::string("common"), body, rejected) <= count);
    body.clear();
    (void)record.BuildArrayReportBody(core::string("common"), core::string("events"), place.root, body);
    body.clear();
    (void)record.BuildLinesReportBody(core::string("common"), place.root, body);
    body.clear();
    record.BuildDeleteFailedEvent(place.root, body);
    record.DropSentEvents(count / 2);
    record.DropAllEvents();
    return 0;
}
