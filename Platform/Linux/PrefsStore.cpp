#include "Platform/Linux/PrefsStore.h"
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <tinyxml.h>
#include <unistd.h>
#include "Platform/Linux/Internal/PrefsTextScreen.h"
#include "Platform/Linux/Internal/SystemFiles.h"
#include "Runtime/Core/Encoding/Base64.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
const char* const kTypeNames[] = {"invalid", "int", "float", "string"};

void AppendFloatText(float value, core::string& out)
{
    if (std::isnan(value))
    {
        out.append("nan");
        return;
    }
    // printf's "%g" with precision 6, independent of the process locale.
    char buffer[32];
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::general, 6);
    out.append(buffer, size_t(result.ptr - buffer));
}

// A decimal number: sign, digits, optional fraction, optional exponent; reading stops at the
// first byte that does not belong to it. No number gives 0. "inf" and "nan" read back as
// written, so every text the writer makes returns its value.
float ParseFloatText(const char* text)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (StartsWith(p, "inf"))
        return negative ? -INFINITY : INFINITY;
    if (StartsWith(p, "nan"))
        return NAN;
    const char* start = p;
    bool digits = false;
    while (*p >= '0' && *p <= '9') { ++p; digits = true; }
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            digits = true;
    if (!digits)
        return 0.0f;
    if (*p == 'e' || *p == 'E')
    {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (*exponent >= '0' && *exponent <= '9')
            for (p = exponent; *p >= '0' && *p <= '9'; ++p) {}
    }
    // from_chars takes no '+' and no leading '.', and ignores the locale.
    std::string number(*start == '.' ? "0" : "");
    number.append(start, size_t(p - start));
    double value = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    return float(negative ? -value : value);
}

// The leading decimal long of the text; its low 32 bits.
int32_t ParseIntText(const char* text)
{
    return int32_t(uint32_t(strtol(text, nullptr, 10)));
}

int LeadingInt(const char* text)
{
    return text ? int(strtol(text, nullptr, 10)) : 0;
}

// The writer's own form: groups of four alphabet characters, the last group padded with at most
// two "=". Anything else is damage, which the forgiving decoder would skip without a word.
bool IsWellFormedBase64(const char* text, size_t length)
{
    if (length % 4 != 0)
        return false;
    size_t padding = 0;
    while (padding < 2 && padding < length && text[length - 1 - padding] == '=')
        ++padding;
    for (size_t i = 0; i < length - padding; ++i)
    {
        const char c = text[i];
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!inAlphabet)
            return false;
    }
    return true;
}

bool DecodeStringValue(const char* text, bool base64, core::string& out)
{
    size_t length = strlen(text);
    if (!base64)
    {
        out.assign(text, length);
        return true;
    }
    if (!IsWellFormedBase64(text, length))
        return false;
    out.resize(length / 4 * 3 + 3);
    size_t written = Base64Decode(text, length, &out[0], out.size());
    out.resize(written);
    return true;
}

// One pref element as a value; false when the element is to be skipped.
bool ReadPrefElement(const TiXmlElement& element, bool base64, core::string& key, PrefValue& value)
{
    const std::string* name = element.Attribute(std::string("name"));
    const char* type = element.Attribute("type");
    if (name == nullptr || type == nullptr)
        return false;
    key.assign(name->data(), name->size());
    const char* text = element.GetText();
    if (StrICmp(type, "int") == 0)
    {
        if (text == nullptr)
            return false;
        value = PrefValue(ParseIntText(text));
        return true;
    }
    if (StrICmp(type, "float") == 0)
    {
        if (text == nullptr)
            return false;
        value = PrefValue(ParseFloatText(text));
        return true;
    }
    if (StrICmp(type, "string") == 0)
    {
        // The writer gives the empty string no text at all; it is still a value.
        core::string decoded;
        if (!DecodeStringValue(text ? text : "", base64, decoded))
        {
            WarningStringFormat("Ignoring the player pref \"%s\": its string value is not valid Base64", EncodePrefsKey(key).c_str());
            return false;
        }
        value = PrefValue(decoded);
        return true;
    }
    return false;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Text the parser cannot take safely is refused with one warning before it gets there. Text that
// is not read as UTF-8 is parsed byte by byte, so a declaration the check did not take as UTF-8
// cannot switch the parser over.
bool ParseDocument(const core::string& text, bool readAsUtf8, const char* origin, TiXmlDocument& document)
{
    if (text.empty())
        return false;
    PrefsTextScreen screen = ScreenPrefsText(text.c_str(), text.size(), readAsUtf8);
    if (screen.verdict != kPrefsTextReadable)
    {
        WarningStringFormat("Ignoring the prefs %s: %s", origin, DescribePrefsTextVerdict(screen.verdict));
        return false;
    }
    TiXmlEncoding encoding = readAsUtf8 ? TIXML_ENCODING_UTF8 : screen.utf8 ? TIXML_ENCODING_UNKNOWN : TIXML_ENCODING_LEGACY;
    document.Parse(text.c_str(), nullptr, encoding);
    return !document.Error();
}
// The name mkostemp gives a file beside `base`: base, ".", then six letters or digits.
bool IsTemporaryNameOf(const char* name, const char* base)
{
    const size_t baseLength = strlen(base);
    if (strncmp(name, base, baseLength) != 0 || name[baseLength] != '.' || strlen(name) != baseLength + 7)
        return false;
    for (const char* c = name + baseLength + 1; *c != 0; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}
} // namespace

int RemovePrefsLeftovers(const core::string& path)
{
    const char* slash = strrchr(path.c_str(), '/');
    const core::string folder = slash ? core::string(path.c_str(), size_t(slash - path.c_str() + 1)) : core::string("./");
    const char* base = slash ? slash + 1 : path.c_str();
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(directory))
    {
        if (!IsTemporaryNameOf(entry->d_name, base))
            continue;
        // Only plain files: a folder or a link of that name is not ours to remove.
        struct stat info;
        if (fstatat(dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            unlinkat(dirfd(directory), entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(directory);
    return removed;
}

core::string EncodePrefsKey(const core::string& key)
{
    core::string out;
    out.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(key[i]);
        switch (c)
        {
        // Every '&' is escaped: a key that looks like an entity must come back as written.
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\'': out.append("&apos;"); break;
        default:
            if (c < 32)
            {
                char entity[8];
                snprintf(entity, sizeof(entity), "&#x%02X;", c);
                out.append(entity);
            }
            else
                out.push_back(char(c));
        }
    }
    return out;
}

void PrefsStore::Set(const core::string& key, const PrefValue& value)
{
    m_Entries[key] = value;
    m_Dirty = true;
}

const PrefValue* PrefsStore::Find(const core::string& key) const
{
    auto it = m_Entries.find(key);
    return it == m_Entries.end() ? nullptr : &it->second;
}

void PrefsStore::SetInt(const core::string& key, int32_t value) { Set(key, PrefValue(value)); }
void PrefsStore::SetFloat(const core::string& key, float value) { Set(key, PrefValue(value)); }
void PrefsStore::SetString(const core::string& key, const core::string& value) { Set(key, PrefValue(value)); }

int32_t PrefsStore::GetInt(const core::string& key, int32_t defaultValue) const
{
    const PrefValue* value = Find(key);
    return value && value->type == kPrefInt ? value->intValue : defaultValue;
}

float PrefsStore::GetFloat(const core::string& key, float defaultValue) const
{
    const PrefValue* value = Find(key);
    return value && value->type == kPrefFloat ? value->floatValue : defaultValue;
}

core::string PrefsStore::GetString(const core::string& key, const core::string& defaultValue) const
{
    const PrefValue* value = Find(key);
    return value && value->type == kPrefString ? value->stringValue : defaultValue;
}

bool PrefsStore::HasKey(const core::string& key) const
{
    return Find(key) != nullptr;
}

void PrefsStore::DeleteKey(const core::string& key)
{
    if (m_Entries.erase(key) != 0)
        m_Dirty = true;
}

void PrefsStore::DeleteAll()
{
    if (m_Entries.empty())
        return;
    m_Entries.clear();
    m_Dirty = true;
}

core::string PrefsStore::ToXmlText() const
{
    core::string out;
    out.append("<tovan_prefs version_major=\"1\" version_minor=\"1\">\n");
    for (const auto& [key, value] : m_Entries)
    {
        if (value.type == kPrefNone)
            continue;
        out.append("\t<pref name=\"");
        out.append(EncodePrefsKey(key));
        out.append("\" type=\"");
        out.append(kTypeNames[value.type]);
        out.append("\">");
        if (value.type == kPrefInt)
            out.append(IntToString(value.intValue));
        else if (value.type == kPrefFloat)
            AppendFloatText(value.floatValue, out);
        else if (!value.stringValue.empty())
        {
            core::string encoded;
            Base64Encode(value.stringValue.data(), value.stringValue.size(), encoded);
            out.append(encoded);
        }
        out.append("</pref>\n");
    }
    out.append("</tovan_prefs>");
    return out;
}

PrefsWriteResult PrefsStore::WriteToFile(const core::string& path) const
{
    core::string text = ToXmlText();
    // A file that holds these very bytes already is left alone: a start-up with a screen option
    // changes the store every time, mostly to what the file has.
    struct stat existing;
    const bool replacing = stat(path.c_str(), &existing) == 0;
    core::string current;
    if (replacing && S_ISREG(existing.st_mode) && size_t(existing.st_size) == text.size() && ReadWholeFile(path.c_str(), current) &&
        current == text)
        return kPrefsWritten;
    core::string temporary(path);
    temporary.append(".XXXXXX");
    // mkostemp makes the file private (0600) under a name nobody else can have planted.
    int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return kPrefsCannotCreate;
    // The bytes reach the disk before the rename, so that a crash cannot leave an empty file in
    // place of the prefs it replaces. A first file has nothing before it to lose: a crash leaves
    // it absent, empty or unreadable, and each of those loads as no prefs, which is what there was.
    bool written = WriteAll(fd, text.data(), text.size()) && (!replacing || fsync(fd) == 0);
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return kPrefsWriteFailed;
    }
    if (!replacing)
        return kPrefsWritten;
    // The rename itself reaches the disk with its folder.
    const char* slash = strrchr(path.c_str(), '/');
    core::string folder = slash ? core::string(path.c_str(), size_t(slash - path.c_str() + 1)) : core::string(".");
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        fsync(folderFd);
        close(folderFd);
    }
    return kPrefsWritten;
}

bool PrefsStore::LoadFromFile(const core::string& path, PrefsMerge merge)
{
    core::string text;
    TiXmlDocument document;
    if (!ReadWholeFile(path.c_str(), text))
        return false;
    core::string origin("file ");
    origin.append(path);
    if (!ParseDocument(text, false, origin.c_str(), document))
        return false;
    return ReadFromXml(document, merge);
}

bool PrefsStore::LoadFromText(const core::string& text, PrefsMerge merge)
{
    TiXmlDocument document;
    if (!ParseDocument(text, true, "text", document))
        return false;
    return ReadFromXml(document, merge);
}

bool PrefsStore::ReadFromXml(const TiXmlDocument& document, PrefsMerge merge)
{
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr)
        return false;
    if (merge == kPrefsStoreWins)
    {
        // Read the file on its own (later duplicates win there), then add what the store lacks.
        PrefsStore file;
        file.ReadFromXml(document, kPrefsFileWins);
        for (const auto& entry : file.m_Entries)
            m_Entries.insert(entry);
        return true;
    }
    bool base64 = LeadingInt(root->Attribute("version_major")) > 0 && LeadingInt(root->Attribute("version_minor")) > 0;
    auto hint = m_Entries.begin();
    for (const TiXmlElement* element = root->FirstChildElement("pref"); element; element = element->NextSiblingElement("pref"))
    {
        core::string key;
        PrefValue value;
        if (!ReadPrefElement(*element, base64, key, value))
            continue;
        // A file in key order inserts each key right after the previous one: linear overall.
        hint = std::next(m_Entries.insert_or_assign(hint, key, value));
    }
    return true;
}
