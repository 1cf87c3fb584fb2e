#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include "Runtime/Core/Modules/DynamicLibrary.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
const char* const kPluginPath = TOVAN_TEST_PLUGIN_PATH;

std::string ReadPlugin()
{
    std::ifstream in(kPluginPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the test plug-in with its program header table moved to an offset that wraps round
// when the table's size is added.
std::string WithProgramHeadersAt(std::string bytes, uint64_t offset)
{
    Elf64_Ehdr header;
    memcpy(&header, bytes.data(), sizeof(header));
    header.e_phoff = offset;
    memcpy(&bytes[0], &header, sizeof(header));
    return bytes;
}

// The file size of the plug-in's last loadable segment's end.
uint64_t EndOfLoadedBytes(const std::string& bytes)
{
    Elf64_Ehdr header;
    memcpy(&header, bytes.data(), sizeof(header));
    uint64_t end = 0;
    for (int i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof(segment), sizeof(segment));
        if (segment.p_type == PT_LOAD)
            end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}
} // namespace

// Every cut of a real library that the loader would map past the end of is refused before the
// loader sees it; what the loader refuses safely on its own is left to it.
TEST(LibraryFileCheck, RefusesLibrariesShorterThanTheirHeadersSay)
{
    std::string whole = ReadPlugin();
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    uint64_t loadedEnd = EndOfLoadedBytes(whole);
    ASSERT_GT(loadedEnd, 4096u);
    struct Case
    {
        const char* what;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"whole", whole, false},
        {"half the loaded bytes", whole.substr(0, loadedEnd / 2), true},
        {"all but the last loaded byte", whole.substr(0, loadedEnd - 1), true},
        {"every loaded byte, no section headers", whole.substr(0, loadedEnd), false},
        {"part of the file header", whole.substr(0, 40), true},
        {"the file header alone", whole.substr(0, sizeof(Elf64_Ehdr)), true},
        {"program headers at a wrapping offset", WithProgramHeadersAt(whole, ~uint64_t(0) - 8), true},
        {"no ELF object", std::string("INPUT(libc.so.6)\n"), false},
        {"empty", std::string(), false},
    };
    TemporaryFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string path = folder.Join(std::string("lib") + std::to_string(&c - cases) + ".so");
        folder.WriteFile(path.substr(folder.Path().size() + 1), c.bytes);
        const char* defect = FindLibraryFileDefect(path.c_str());
        EXPECT_EQ(defect != nullptr, c.refused) << (defect ? defect : "");

        // Through the loader: a refusal is an answer with a reason, never a fault.
        core::string error;
        void* handle = OpenCheckedLibraryFile(path.c_str(), RTLD_NOW, &error);
        if (c.refused)
        {
            EXPECT_EQ(handle, nullptr);
            EXPECT_STREQ(error.c_str(), defect);
            EXPECT_EQ(LoadDynamicLibrary(path.c_str()), nullptr);
        }
        if (handle != nullptr)
            dlclose(handle);
    }
}

TEST(LibraryFileCheck, APipeInPlaceOfALibraryIsRefusedWithoutWaiting)
{
    TemporaryFolder folder;
    std::string path = folder.Join("libpipe.so");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    core::string error;
    EXPECT_EQ(OpenCheckedLibraryFile(path.c_str(), RTLD_NOW, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "the path is not a regular file");
}

TEST(LibraryFileCheck, WhatItDoesNotCheckIsLeftToTheLoader)
{
    EXPECT_EQ(FindLibraryFileDefect("/nonexistent/libnothing.so"), nullptr);
    core::string error;
    EXPECT_EQ(OpenCheckedLibraryFile("/nonexistent/libnothing.so", RTLD_NOW, &error), nullptr);
    EXPECT_NE(error.find("libnothing.so"), core::string::npos) << error.c_str();
    // A bare name is searched for among the system's libraries.
    EXPECT_EQ(FindLibraryFileDefect("libc.so.6"), nullptr);
}
