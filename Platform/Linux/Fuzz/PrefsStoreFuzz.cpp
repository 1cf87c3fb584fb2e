// libFuzzer target: any bytes as a prefs file and as prefs text. Whatever the bytes, the reader
// neither overflows its stack nor reads outside them, and every key a file gives back survives
// being written and read again.
#include <cstdio>
#include "Platform/Linux/PrefsStore.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    PrefsStore store;
    store.SetInt(core::string("level"), 12);
    store.SetFloat(core::string("volume"), 0.75f);
    store.SetString(core::string("name<&\"\t'>"), core::string("player one"));
    store.SetString(core::string("bytes\xff\xc3"), core::string("a\0b", 3));
    store.SetString(core::string("empty"), core::string());
    const core::string written = store.ToXmlText();
    WriteSeed(folder, "written", written.c_str(), written.size());
    WriteSeed(folder, "old-raw-strings", "<tovan_prefs><pref name=\"s\" type=\"string\">raw</pref><pref name=\"i\" type=\"INT\">-3x</pref></tovan_prefs>");
    WriteSeed(folder, "declared-utf8", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r version_major=\"1\" version_minor=\"1\"><pref name=\"\xc3\xa9\" type=\"float\">1e3</pref></r>");
    WriteSeed(folder, "declared-latin1", "<?xml version='1.0' encoding='ISO-8859-1' standalone=yes?><r><pref name=\"\xe9\" type=\"int\">1</pref></r>");
    WriteSeed(folder, "comments-and-data", "<!-- <a> --><r><![CDATA[<b>]]><!DOCTYPE x><pref name=\"&#x41;&amp;\" type=\"string\"/></r>");
}

// One in-memory file for the input and one for what the store writes back.
fuzzsupport::FuzzFile s_Input;
fuzzsupport::FuzzFile s_Written;

// What a store read from a file writes reads back with the same keys (the written file has no
// declaration, so its bytes are kept as they are).
void CheckKeysSurviveWriting(const PrefsStore& store)
{
    const core::string written = store.ToXmlText();
    PrefsStore read;
    FUZZ_CHECK(read.LoadFromFile(core::string(s_Written.Hold(written.data(), written.size()))));
    FUZZ_CHECK(read.ToXmlText() == written);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A refused text leaves the store as it was.
    PrefsStore fromText;
    fromText.SetInt(core::string("kept"), 1);
    const core::string before = fromText.ToXmlText();
    if (!fromText.LoadFromText(core::string(reinterpret_cast<const char*>(data), size)))
        FUZZ_CHECK(fromText.ToXmlText() == before);

    PrefsStore fromFile;
    if (fromFile.LoadFromFile(core::string(s_Input.Hold(data, size)), kPrefsStoreWins))
        CheckKeysSurviveWriting(fromFile);
    return 0;
}
