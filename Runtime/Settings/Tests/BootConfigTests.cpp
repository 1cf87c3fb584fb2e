/*
 * Checks how BootConfigData reads keys and values from text, merges command line arguments over
 * them, converts values to types and writes itself back to disk. Most parsing tests are tables: a
 * row is parsed into a fresh store, and the Values helper turns one key into a list that is
 * compared with the expected one. The later tests go through real files in a temporary folder,
 * including a missing file and a folder in place of a file. The last one uses the process-wide
 * store, whose contents outlive the test.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// A key's values in order; "<none>" marks a key present without values, "<absent>" a missing one.
std::vector<std::string> Values(const BootConfigData& store, const char* key)
{
    // Asked first because GetValue alone can't tell a missing key from one without values.
    if (!store.HasKey(key))
        return {"<absent>"};
    std::vector<std::string> values;
    // GetValue returns null past the last value, which ends the loop. An empty string is a value
    // and does not end it.
    for (size_t i = 0; store.GetValue(key, i) != nullptr; ++i)
        values.push_back(store.GetValue(key, i));
    if (values.empty())
        values.push_back("<none>");
    return values;
}

using Strings = std::vector<std::string>;

// A row looks at one key only, so a text that defines two keys appears twice.
struct TextCase
{
    const char* text;
    const char* key;
    Strings expected;
};

// Blanks around key and value are dropped and inner ones kept, so " my key =  v w " gives "v w"
// under "my key". The first '=' splits the line, so "x = a=b" gives "a=b". "k=" holds one empty
// value, whereas "flag" without '=' holds none. Keys that differ only in case collect their values
// under one key.
const TextCase kTextCases[] = {
    {"a=1\r\nA=2\r\n", "a", {"1", "2"}},
    {" my key =  v w \n", "my key", {"v w"}},
    {"k=\n", "k", {""}},
    {"k=", "k", {""}},
    {"flag", "flag", {"<none>"}},
    {"x = a=b\n", "x", {"a=b"}},
    {"\n\n  \t\n", "x", {"<absent>"}},
    // A key alone on its line is a switch; it does not swallow the next line.
    {"single-instance\nscripting-runtime-version=latest\n", "single-instance", {"<none>"}},
    {"single-instance\nscripting-runtime-version=latest\n", "scripting-runtime-version", {"latest"}},
    {"lone\r\n\r\nnext\tkey = value\r\n", "lone", {"<none>"}},
    {"lone\r\n\r\nnext\tkey = value\r\n", "next\tkey", {"value"}},
    {"=v\n", "", {"v"}},
};

TEST(BootConfigTest, ParsesLinesOfKeysAndValues)
{
    for (const TextCase& c : kTextCases)
    {
        BootConfigData store;
        // The null and 0 stand for an empty command line, so only the text fills the store.
        store.ParseText(nullptr, 0, c.text);
        EXPECT_EQ(Values(store, c.key), c.expected) << "text: " << c.text;
    }
}

TEST(BootConfigTest, KeysKeepTheirFirstSpellingAndCompareWithoutCase)
{
    BootConfigData store;
    store.ParseText(nullptr, 0, "Mixed=1\nMIXED=2\n");
    EXPECT_EQ(store.GetKeyCount(), 1u);
    EXPECT_STREQ(store.GetKey(0), "Mixed");
    EXPECT_EQ(store.GetKey(1), nullptr);
    EXPECT_EQ(Values(store, "mixed"), (Strings{"1", "2"}));
    // Room for one value although the key has two: GetValues returns the 1 it stored, while
    // GetValueCount still reports 2.
    const char* values[1] = {};
    EXPECT_EQ(store.GetValues("mixed", values, 1), 1u);
    EXPECT_STREQ(values[0], "1");
    EXPECT_EQ(store.GetValueCount("mixed"), 2u);
    EXPECT_EQ(store.GetValueCount("other"), 0u);
}

struct CommandLineCase
{
    const char* file;
    Strings arguments;
    const char* key;
    Strings expected;
};

// An argument with a leading dash starts a key, and those after it are its values up to the next
// key. "-5" stays a value, so {"run", "-5", "-z"} puts both "run" and "-5" under the empty key, as
// no key came before them. One dash is stripped, so "--double" becomes "-double", and a lone "-"
// is a value. A key given twice keeps the last values, and keys not named on the command line keep
// those of the file.
const CommandLineCase kCommandLineCases[] = {
    {"x=1", {"-x", "2", "3", "-y"}, "x", {"2", "3"}},
    {"x=1", {"-x", "2", "3", "-y"}, "y", {"<none>"}},
    {"x=1", {"-x"}, "x", {"<none>"}},
    {"x=1\nz=4", {"-x"}, "z", {"4"}},
    {"", {"run", "-5", "-z"}, "", {"run", "-5"}},
    {"", {"run", "-5", "-z"}, "z", {"<none>"}},
    {"", {"-x", "a", "-x", "b"}, "x", {"b"}},
    {"", {"--double", "-", ""}, "-double", {"-", ""}},
    {"", {"-x"}, "", {"<absent>"}},
};

TEST(BootConfigTest, CommandLineReplacesTheFilesValuesOfItsKeys)
{
    for (const CommandLineCase& c : kCommandLineCases)
    {
        // Holds pointers into the strings of the case table, which outlive the call.
        std::vector<const char*> argv;
        for (const std::string& argument : c.arguments)
            argv.push_back(argument.c_str());
        BootConfigData store;
        store.ParseText(argv.data(), int(argv.size()), c.file);
        EXPECT_EQ(Values(store, c.key), c.expected) << "file: " << c.file << " key: " << c.key;
    }
}

TEST(BootConfigTest, SetReplacesAndAppendAddsAndNullKeysDoNothing)
{
    BootConfigData store;
    store.Append("k", "1");
    store.Append("k", "2");
    // "K" names the same key as "k", so both appended values give way to the single "3".
    store.Set("K", "3");
    EXPECT_EQ(Values(store, "k"), (Strings{"3"}));
    // A null value empties the key but keeps it present, the same state as a switch without '='.
    store.Set("k", nullptr);
    EXPECT_EQ(Values(store, "k"), (Strings{"<none>"}));
    store.Append(nullptr, "v");
    store.Set(nullptr, "v");
    EXPECT_EQ(store.GetKeyCount(), 1u);
    EXPECT_FALSE(store.HasKey(nullptr));
}

TEST(BootConfigTest, TypedReaders)
{
    // Null text means true whatever the default, which lets a switch without a value read as on.
    // From here to "0" the default is the opposite of the expected answer, so the answer must come
    // from the text.
    EXPECT_TRUE(BootConfigData::ParseBool(nullptr, false));
    EXPECT_TRUE(BootConfigData::ParseBool("YES", false));
    EXPECT_TRUE(BootConfigData::ParseBool("True", false));
    EXPECT_FALSE(BootConfigData::ParseBool("No", true));
    EXPECT_FALSE(BootConfigData::ParseBool("0", true));
    EXPECT_TRUE(BootConfigData::ParseBool("2", true));
    EXPECT_FALSE(BootConfigData::ParseBool("", false));
    EXPECT_FALSE(BootConfigData::ParseBool("yes please", false));

    // Leading digits are enough: "12ab" gives 12, but "a1" starts with no number and gives the
    // default 7.
    EXPECT_EQ(BootConfigData::ParseInt32("12ab", 7), 12);
    EXPECT_EQ(BootConfigData::ParseInt32(" -12", 7), -12);
    EXPECT_EQ(BootConfigData::ParseInt32("a1", 7), 7);
    EXPECT_EQ(BootConfigData::ParseInt32(nullptr, 7), 7);
    EXPECT_EQ(BootConfigData::ParseInt32("2147483647", 7), 2147483647);
    // Numbers that do not fit the type give the default instead of an undefined conversion.
    EXPECT_EQ(BootConfigData::ParseInt32("99999999999", 7), 7);
    // One below the smallest 32-bit value. The checks that follow likewise pair a type's limit
    // with the first number beyond it.
    EXPECT_EQ(BootConfigData::ParseInt32("-2147483649", 7), 7);
    EXPECT_EQ(BootConfigData::ParseUInt32("4294967295", 7u), 4294967295u);
    EXPECT_EQ(BootConfigData::ParseUInt32("4294967296", 7u), 7u);
    // A negative number gives the default and does not wrap round to 4294967295.
    EXPECT_EQ(BootConfigData::ParseUInt32("-1", 7u), 7u);
    EXPECT_EQ(BootConfigData::ParseInt64("-9223372036854775808", 7), INT64_MIN);
    EXPECT_EQ(BootConfigData::ParseInt64("9223372036854775808", 7), 7);
    EXPECT_EQ(BootConfigData::ParseUInt64("18446744073709551615", 7u), UINT64_MAX);
    EXPECT_EQ(BootConfigData::ParseUInt64("18446744073709551616", 7u), 7u);
}

TEST(BootConfigTest, WrittenStoreReadsBackTheSame)
{
    TemporaryFolder folder;
    BootConfigData store;
    store.Append("a", "1");
    store.Append("a", "");
    store.Append("switch", nullptr);
    store.Append("spaced key", "spaced value");
    std::string path = folder.Join("boot.config");
    ASSERT_TRUE(store.Write(path.c_str()));
    EXPECT_EQ(folder.ReadFile("boot.config"), "a=1\na=\nswitch=\nspaced key=spaced value\n");

    BootConfigData read;
    ASSERT_TRUE(read.LoadFile(nullptr, 0, path.c_str()));
    EXPECT_EQ(Values(read, "a"), (Strings{"1", ""}));
    EXPECT_EQ(Values(read, "switch"), (Strings{""}));
    EXPECT_EQ(Values(read, "spaced key"), (Strings{"spaced value"}));
    // Writing does not create the missing folder; it reports failure.
    EXPECT_FALSE(store.Write(folder.Join("missing/boot.config").c_str()));
}

TEST(BootConfigTest, LargeFileIsReadWhole)
{
    TemporaryFolder folder;
    std::string text;
    // The text comes to 4180 bytes: 10 lines of 7, 90 of 9 and 300 of 11. Checking the last key,
    // key399, shows that the end of the file was reached.
    for (int i = 0; i < 400; ++i)
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    ASSERT_GT(text.size(), 1998u);
    folder.WriteFile("boot.config", text);
    BootConfigData store;
    ASSERT_TRUE(store.LoadFileFormatted(nullptr, 0, "%s/%s", folder.Path().c_str(), "boot.config"));
    EXPECT_EQ(store.GetKeyCount(), 400u);
    EXPECT_EQ(Values(store, "key399"), (Strings{"399"}));
}

TEST(BootConfigTest, MissingFileWarnsAndStillMergesTheCommandLineOnce)
{
    TemporaryFolder folder;
    const char* argv[] = {"-x", "a", "b"};
    BootConfigData store;
    LogCapture log;
    // The command line has to count even when there is no file to merge it into. Expecting exactly
    // {"a", "b"} also shows that the arguments were not added twice.
    LoadBootConfig(store, folder.Path().c_str(), argv, 3);
    EXPECT_TRUE(log.Contains("no boot config - using default values"));
    EXPECT_EQ(Values(store, "x"), (Strings{"a", "b"}));

    folder.WriteFile("boot.config", "x=1\ny=2\n");
    BootConfigData withFile;
    LogCapture quiet;
    LoadBootConfig(withFile, folder.Path().c_str(), argv, 3);
    EXPECT_EQ(quiet.Entries().size(), 0u);
    // The file's x=1 gives way to the command line, while y, which no argument names, keeps its 2.
    EXPECT_EQ(Values(withFile, "x"), (Strings{"a", "b"}));
    EXPECT_EQ(Values(withFile, "y"), (Strings{"2"}));
}

TEST(BootConfigTest, AFolderIsNoBootConfig)
{
    TemporaryFolder folder;
    BootConfigData store;
    LogCapture log;
    // On Linux a folder can be opened for reading and only the read itself fails, so a successful
    // open alone does not prove that there is a file.
    EXPECT_FALSE(store.LoadFile(nullptr, 0, folder.Path().c_str()));
    EXPECT_EQ(store.GetKeyCount(), 0u);
}
}

namespace
{
// The process-wide store lives until exit and is freed then.
TEST(BootConfigTest, GlobalStoreIsOneInstance)
{
    BootConfigData& store = GetBootConfigData();
    // This store is shared by the whole process and the key stays in it afterwards, so its name is
    // chosen not to meet a real setting.
    store.Set("tests-global-switch", nullptr);
    EXPECT_EQ(&GetBootConfigData(), &store);
    EXPECT_TRUE(GetBootConfigData().HasKey("TESTS-GLOBAL-SWITCH"));
    // The key has no value, so GetValue returns null, and ParseBool turns that into true despite
    // the default of false.
    EXPECT_TRUE(BootConfigData::ParseBool(store.GetValue("tests-global-switch"), false));
}
}
