/*
 * Collects shader diagnostics in an ordered set and writes them to the log. The comparison decides
 * both the order of the log and what counts as a duplicate, so changing it changes which records
 * are kept. When two records compare equal, the one inserted first stays and the later one is
 * dropped with its details.
 */
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
const int32_t kShaderErrorLogMode = kLogDontExtractStacktrace | kLogAssetImportError | kLogLog;
const int32_t kShaderWarningLogMode = kLogDontExtractStacktrace | kLogAssetImportWarning | kLogLog;
}

bool ShaderErrors::Order::operator()(const ShaderError& a, const ShaderError& b) const
{
    // Errors come before warnings whatever their file or line, so the same message can be present
    // once as each.
    if (a.warning != b.warning)
        return !a.warning;
    int fileOrder = a.file.compare(b.file);
    if (fileOrder != 0)
        return fileOrder < 0;
    if (a.line != b.line)
        return a.line < b.line;
    if (a.compilerPlatform != b.compilerPlatform)
        return a.compilerPlatform < b.compilerPlatform;
    return a.message.compare(b.message) < 0;
}

void ShaderErrors::AddError(const core::string& message, int32_t line, bool warning)
{
    // File stays empty and platform stays -1, so among records of equal severity these sort ahead
    // of those that name a file.
    ShaderError record;
    record.message.assign(message.data(), message.size());
    record.line = line;
    record.warning = warning;
    m_Records.insert(std::move(record));
}

void ShaderErrors::Add(const ShaderError& record)
{
    m_Records.insert(record);
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& record : m_Records)
        if (!record.warning)
            return true;
    return false;
}

void ShaderErrors::RemoveProgramErrors()
{
    for (Records::iterator it = m_Records.begin(); it != m_Records.end();)
    {
        // Erasing invalidates the iterator, so the loop continues from the one erase returns and
        // advances by itself only past kept records.
        if (it->programError)
            it = m_Records.erase(it);
        else
            ++it;
    }
}

void ShaderErrors::LogAll(const char* shaderName, const char* fallbackFile, int32_t instanceId) const
{
    for (const ShaderError& record : m_Records)
    {
        core::string text = FormatString("Shader %s in '%s': %s", record.warning ? "warning" : "error", shaderName, record.message.c_str());
        const char* sourceFile = fallbackFile;
        if (record.line > 0)
        {
            if (!record.file.empty())
            {
                text.append(FormatString(" at %s(%i)", record.file.c_str(), record.line));
                // The pointer borrows from the record, which stays in the set throughout the log
                // call.
                sourceFile = record.file.c_str();
            }
            else
                text.append(FormatString(" at line %i", record.line));
        }
        if (!record.messageDetails.empty())
            text.append(FormatString("\n\n%s", record.messageDetails.c_str()));
        LogMessage(text.c_str(), 0, sourceFile, record.line, record.warning ? kShaderWarningLogMode : kShaderErrorLogMode, instanceId, instanceId);
    }
}
