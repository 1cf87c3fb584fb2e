/*
 * Holds start-up switches as a list of keys, each with a list of text values, filled from a file
 * and from the command line. LoadBootConfig reads the file into memory, ParseText splits it into
 * keys and values, and the command line is applied last so that its options replace those of the
 * file. Keys are compared without regard to ASCII case, and both lists keep the order in which
 * entries were added. The texts that the getters return belong to the store; the Parse functions
 * turn them into booleans and numbers.
 */
#include "Runtime/Settings/BootConfig.h"
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Memory/MemoryMacros.h"

// The store's nodes come from the fallback route, which outlives the engine's allocators: the
// global store is freed at process exit, after they are gone.
static const MemLabelIdentifier kBootConfigLabel = kMemBootstrap;
static const size_t kNodeAlignment = 16;
// A few dozen switches take a few hundred bytes; anything near this is not a boot config.
static const long kLargestBootConfig = 16 * 1024 * 1024;

// Each entry carries its text inline behind it, NUL-terminated.
struct BootConfigData::ValueEntry
{
    ValueEntry* next;
    const char* text;
};

struct BootConfigData::KeyEntry
{
    KeyEntry* next;
    // Null for a key without values, which HasKey still reports.
    ValueEntry* firstValue;
    const char* text;
};

namespace
{
// The key is given by length and needs no terminator. With "ab" stored and "abc" asked for, the
// loop stops at the stored terminator; with "abc" stored and "ab" asked for, the last test fails.
bool SameKey(const char* stored, const char* key, size_t keyLength)
{
    for (size_t i = 0; i < keyLength; ++i)
        if (stored[i] == '\0' || ToLowerAscii(stored[i]) != ToLowerAscii(key[i]))
            return false;
    return stored[keyLength] == '\0';
}

// Entry and text share one allocation, so freeing the entry frees both. The text is copied by
// length, which lets ParseText pass pieces of its buffer. The caller still has to link the entry
// and set its text pointer.
template<class Entry>
Entry* NewEntryWithText(const char* text, size_t length, char*& inlineText)
{
    void* memory = TOVAN_MALLOC_ALIGNED(kBootConfigLabel, sizeof(Entry) + length + 1, kNodeAlignment);
    Entry* entry = new (memory) Entry();
    inlineText = reinterpret_cast<char*>(entry + 1);
    if (length != 0)
        memcpy(inlineText, text, length);
    inlineText[length] = '\0';
    return entry;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsSpace(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// Any white space other than a blank ends a line.
bool IsLineBreak(char c)
{
    return IsSpace(c) && !IsBlank(c);
}

// The text's leading number with strtoll/strtoull rules (white space, sign, decimal digits);
// false when nothing converts or the number leaves the type's range.
bool ParseSigned(const char* value, long long minimum, long long maximum, long long& result)
{
    if (value == nullptr)
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long long parsed = strtoll(value, &end, 10);
    // Text after the number is ignored: "12abc" gives 12, while "abc" leaves end at the start and
    // fails. On failure result is not written.
    if (end == value || errno == ERANGE || parsed < minimum || parsed > maximum)
        return false;
    result = parsed;
    return true;
}

bool ParseUnsigned(const char* value, unsigned long long maximum, unsigned long long& result)
{
    if (value == nullptr)
        return false;
    const char* digits = value;
    while (IsSpace(*digits))
        ++digits;
    // strtoull would take "-1" as the largest value; a negative number is out of range here.
    if (*digits == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = strtoull(digits, &end, 10);
    if (end == digits || errno == ERANGE || parsed > maximum)
        return false;
    result = parsed;
    return true;
}
}

BootConfigData::BootConfigData() = default;

BootConfigData::~BootConfigData()
{
    KeyEntry* key = m_First;
    while (key != nullptr)
    {
        // Read before the entry is freed.
        KeyEntry* next = key->next;
        FreeValues(*key);
        TOVAN_FREE(kBootConfigLabel, key);
        key = next;
    }
}

BootConfigData::KeyEntry* BootConfigData::Find(const char* key, size_t keyLength) const
{
    for (KeyEntry* entry = m_First; entry != nullptr; entry = entry->next)
        if (SameKey(entry->text, key, keyLength))
            return entry;
    return nullptr;
}

// A new key goes to the end, and m_Last saves the walk there. When the key exists with other
// letter case, the spelling stored first stays.
BootConfigData::KeyEntry* BootConfigData::FindOrAdd(const char* key, size_t keyLength)
{
    if (KeyEntry* found = Find(key, keyLength))
        return found;
    char* text = nullptr;
    KeyEntry* entry = NewEntryWithText<KeyEntry>(key, keyLength, text);
    entry->next = nullptr;
    entry->firstValue = nullptr;
    entry->text = text;
    if (m_Last != nullptr)
        m_Last->next = entry;
    else
        m_First = entry;
    m_Last = entry;
    return entry;
}

void BootConfigData::AddValue(KeyEntry& entry, const char* value, size_t valueLength)
{
    char* text = nullptr;
    ValueEntry* added = NewEntryWithText<ValueEntry>(value, valueLength, text);
    added->next = nullptr;
    added->text = text;
    // Following the address of the link instead of the node makes the first value no special case:
    // on an empty list tail still points at firstValue.
    ValueEntry** tail = &entry.firstValue;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = added;
}

void BootConfigData::FreeValues(KeyEntry& entry)
{
    ValueEntry* value = entry.firstValue;
    while (value != nullptr)
    {
        ValueEntry* next = value->next;
        TOVAN_FREE(kBootConfigLabel, value);
        value = next;
    }
    // The key stays in the list without values, ready to be filled again; a pointer left here
    // would be freed a second time.
    entry.firstValue = nullptr;
}

void BootConfigData::Append(const char* key, const char* value)
{
    if (key != nullptr)
        Append(key, strlen(key), value, value != nullptr ? strlen(value) : 0);
}

void BootConfigData::Append(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    if (key == nullptr)
        return;
    // The key is added even when value is null, which is how a bare switch is stored. An empty,
    // non-null value counts as a value of its own.
    KeyEntry* entry = FindOrAdd(key, keyLength);
    if (value != nullptr)
        AddValue(*entry, value, valueLength);
}

void BootConfigData::Set(const char* key, const char* value)
{
    if (key != nullptr)
        Set(key, strlen(key), value, value != nullptr ? strlen(value) : 0);
}

void BootConfigData::Set(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    if (key == nullptr)
        return;
    KeyEntry* entry = FindOrAdd(key, keyLength);
    // Replaces where Append adds. Value pointers obtained for this key earlier end here.
    FreeValues(*entry);
    if (value != nullptr)
        AddValue(*entry, value, valueLength);
}

bool BootConfigData::HasKey(const char* key) const
{
    return key != nullptr && Find(key, strlen(key)) != nullptr;
}

const char* BootConfigData::GetValue(const char* key, size_t index) const
{
    KeyEntry* entry = key != nullptr ? Find(key, strlen(key)) : nullptr;
    if (entry == nullptr)
        return nullptr;
    ValueEntry* value = entry->firstValue;
    // The index counts down along the list: with two values, index 1 takes one step and gives the
    // second, and index 2 ends on null. The result is also null for an absent key and for a key
    // without values.
    for (; value != nullptr && index != 0; --index)
        value = value->next;
    return value != nullptr ? value->text : nullptr;
}

size_t BootConfigData::GetValues(const char* key, const char** values, size_t capacity) const
{
    KeyEntry* entry = key != nullptr ? Find(key, strlen(key)) : nullptr;
    size_t count = 0;
    // Stops at the capacity, so a result equal to it may mean that there are more; GetValueCount
    // gives the full number.
    for (ValueEntry* value = entry != nullptr ? entry->firstValue : nullptr; value != nullptr && count < capacity; value = value->next)
        values[count++] = value->text;
    return count;
}

size_t BootConfigData::GetValueCount(const char* key) const
{
    KeyEntry* entry = key != nullptr ? Find(key, strlen(key)) : nullptr;
    size_t count = 0;
    for (ValueEntry* value = entry != nullptr ? entry->firstValue : nullptr; value != nullptr; value = value->next)
        ++count;
    return count;
}

size_t BootConfigData::GetKeyCount() const
{
    size_t count = 0;
    for (KeyEntry* entry = m_First; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

const char* BootConfigData::GetKey(size_t index) const
{
    KeyEntry* entry = m_First;
    for (; entry != nullptr && index != 0; --index)
        entry = entry->next;
    return entry != nullptr ? entry->text : nullptr;
}

// Each pass takes one line of the form key=value. A key that appears on several lines collects
// their values in order, since the lines are appended rather than set.
void BootConfigData::ParseText(const char* const* argv, int argc, const char* text)
{
    const char* p = text != nullptr ? text : "";
    for (;;)
    {
        // Skips indentation, empty lines and the line break at which the previous pass stopped.
        while (IsSpace(*p))
            ++p;
        if (*p == '\0')
            break;

        // Blanks inside a key stay, blanks before its end are dropped.
        const char* keyStart = p;
        const char* keyEnd = p;
        while (*p != '\0' && *p != '=' && !IsLineBreak(*p))
        {
            // keyEnd moves just past the last character that is not blank, so "my key  = x" gives
            // the key "my key".
            if (!IsBlank(*p))
                keyEnd = p + 1;
            ++p;
        }
        if (*p != '=')
        {
            // A key alone on its line (or at the end) is a switch without value; it never takes
            // the next line as its value.
            if (keyEnd != keyStart)
                Append(keyStart, size_t(keyEnd - keyStart), nullptr, 0);
            continue;
        }

        ++p;
        // Only blanks are skipped here. Skipping line breaks too would make "key=" take the next
        // line as its value; as it is, the value is the empty text.
        while (IsBlank(*p))
            ++p;
        const char* valueStart = p;
        const char* valueEnd = p;
        // A value may contain '=' and inner blanks. A carriage return counts as a line break, so
        // files with Windows line ends leave none in the value.
        while (*p != '\0' && !IsLineBreak(*p))
        {
            if (!IsBlank(*p))
                valueEnd = p + 1;
            ++p;
        }
        Append(keyStart, size_t(keyEnd - keyStart), valueStart, size_t(valueEnd - valueStart));
    }
    // Must come after the file's lines, because an option clears the values its key has so far.
    AddCommandLine(argv, argc);
}

void BootConfigData::AddCommandLine(const char* const* argv, int argc)
{
    if (argv == nullptr)
        return;
    // The empty key enters the store only when a value comes before the first option.
    KeyEntry* current = nullptr;
    for (int i = 0; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (argument == nullptr)
            continue;
        // The command line's own rule tells options from values ("-5" and "-" are values).
        bool isOption = argument[0] != '\0' && GetCommandLineValueAt(i, argc, argv) == nullptr;
        if (isOption)
        {
            // The key is the argument without its first character. Its values are dropped, so an
            // option replaces the file's, and of an option given twice the last one counts; the
            // arguments that follow are added one by one.
            current = FindOrAdd(argument + 1, strlen(argument + 1));
            FreeValues(*current);
            continue;
        }
        if (current == nullptr)
            current = FindOrAdd("", 0);
        AddValue(*current, argument, strlen(argument));
    }
}

bool BootConfigData::LoadFile(const char* const* argv, int argc, const char* path)
{
    if (path == nullptr)
        return false;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;

    // Only a regular file has a size to trust: a folder or a device opens too, and its end
    // position means nothing.
    struct stat status;
    long size = -1;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0)
    {
        ErrorStringFormat("Cannot tell the size of the boot config file '%s'", path);
        fclose(file);
        return false;
    }
    // Tested before the buffer is allocated, so the file's size cannot ask for more memory than
    // this limit.
    if (size > kLargestBootConfig)
    {
        ErrorStringFormat("The boot config file '%s' is too large (%ld bytes)", path, size);
        fclose(file);
        return false;
    }

    // Small files are read on the stack; the usual one is a few lines.
    const size_t kStackBufferSize = 1999;
    char stackBuffer[kStackBufferSize];
    size_t length = size_t(size);
    // The strict comparison leaves room for the terminator: 1998 bytes still fit on the stack, and
    // 1999 go to the heap with 2000 allocated.
    char* buffer = length < kStackBufferSize ? stackBuffer : static_cast<char*>(TOVAN_MALLOC(kMemTempAlloc, length + 1));
    size_t read = length != 0 ? fread(buffer, 1, length, file) : 0;
    fclose(file);
    // A short read counts as failure, so a partial file never reaches the store.
    if (read != length)
    {
        ErrorStringFormat("Cannot read the boot config file '%s'", path);
        if (buffer != stackBuffer)
            TOVAN_FREE(kMemTempAlloc, buffer);
        return false;
    }
    // ParseText reads up to a terminator, so a zero byte inside the file ends the parsing there.
    buffer[length] = '\0';
    // This also applies the command line. On the failing paths above it has not been applied, and
    // LoadBootConfig relies on that.
    ParseText(argv, argc, buffer);
    if (buffer != stackBuffer)
        TOVAN_FREE(kMemTempAlloc, buffer);
    return true;
}

bool BootConfigData::LoadFileFormatted(const char* const* argv, int argc, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so the second needs a copy,
    // which has to be ended on both ways out.
    va_copy(copy, arguments);
    int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length < 0)
    {
        va_end(copy);
        return false;
    }
    char* path = static_cast<char*>(TOVAN_MALLOC(kMemTempAlloc, size_t(length) + 1));
    int written = vsnprintf(path, size_t(length) + 1, format, copy);
    va_end(copy);
    bool loaded = written == length && LoadFile(argv, argc, path);
    TOVAN_FREE(kMemTempAlloc, path);
    return loaded;
}

bool BootConfigData::Write(const char* path) const
{
    FILE* file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return false;
    for (KeyEntry* key = m_First; key != nullptr; key = key->next)
    {
        if (key->firstValue == nullptr)
            fprintf(file, "%s=\n", key->text);
        // Several values take one line each, which ParseText gathers under the same key again.
        for (ValueEntry* value = key->firstValue; value != nullptr; value = value->next)
            fprintf(file, "%s=%s\n", key->text, value->text);
    }
    fclose(file);
    return true;
}

bool BootConfigData::ParseBool(const char* value, bool defaultValue)
{
    // GetValue gives null for a switch without value, which therefore reads as true. It gives null
    // for an absent key as well, so a caller that needs the difference has to ask HasKey.
    if (value == nullptr)
        return true;
    if (strcasecmp(value, "true") == 0 || strcasecmp(value, "yes") == 0 || strcmp(value, "1") == 0)
        return true;
    if (strcasecmp(value, "false") == 0 || strcasecmp(value, "no") == 0 || strcmp(value, "0") == 0)
        return false;
    return defaultValue;
}

int32_t BootConfigData::ParseInt32(const char* value, int32_t defaultValue)
{
    long long parsed = 0;
    // A number out of range gives the default and is not clamped: "3000000000" does not fit an
    // int32_t.
    return ParseSigned(value, INT32_MIN, INT32_MAX, parsed) ? int32_t(parsed) : defaultValue;
}

uint32_t BootConfigData::ParseUInt32(const char* value, uint32_t defaultValue)
{
    unsigned long long parsed = 0;
    // "4294967296" is one above the limit and gives the default, as does a negative number.
    return ParseUnsigned(value, UINT32_MAX, parsed) ? uint32_t(parsed) : defaultValue;
}

int64_t BootConfigData::ParseInt64(const char* value, int64_t defaultValue)
{
    long long parsed = 0;
    return ParseSigned(value, INT64_MIN, INT64_MAX, parsed) ? int64_t(parsed) : defaultValue;
}

uint64_t BootConfigData::ParseUInt64(const char* value, uint64_t defaultValue)
{
    unsigned long long parsed = 0;
    return ParseUnsigned(value, UINT64_MAX, parsed) ? uint64_t(parsed) : defaultValue;
}

BootConfigData& GetBootConfigData()
{
    // Created on the first call and shared by all callers. The store takes no lock of its own.
    static BootConfigData s_Store;
    return s_Store;
}

void LoadBootConfig(BootConfigData& store, const char* dataFolder, const char* const* argv, int argc)
{
    // A successful load has already applied the command line. Applying it again would store the
    // values that precede the first option twice, so it is done here just for the failed load.
    if (!store.LoadFileFormatted(argv, argc, "%s/%s", dataFolder, "boot.config"))
    {
        LogMessage("no boot config - using default values", 0, __FILE__, __LINE__, kLogScriptingWarning);
        store.AddCommandLine(argv, argc);
    }
}
