#pragma once
// Diagnostics met while a shader's programs are prepared, kept in one ordered list without
// duplicates and reported together through the central log call.
#include <cstdint>
#include <set>
#include "Runtime/Core/Containers/String.h"

struct ShaderError
{
    core::string message;
    core::string messageDetails;
    core::string file;
    int32_t compilerPlatform = -1;
    int32_t line = 0;
    bool warning = false;
    bool programError = false;
};

class ShaderErrors
{
public:
    // Errors first, then by file, line, compiler platform and message; details and the
    // program-error flag do not make two records different.
    struct Order
    {
        bool operator()(const ShaderError& a, const ShaderError& b) const;
    };
    typedef std::set<ShaderError, Order> Records;

    // Adds {message, line, warning} unless an equal record is present.
    void AddError(const core::string& message, int32_t line, bool warning);
    // A full record (a compiler's report with file, platform and details), unless an equal one
    // is present.
    void Add(const ShaderError& record);
    bool HasErrors() const;
    void RemoveProgramErrors();
    // One log entry per record, in order; a record's own file names the source when it has one.
    void LogAll(const char* shaderName, const char* fallbackFile, int32_t instanceId) const;

    const Records& GetRecords() const { return m_Records; }
    bool IsEmpty() const { return m_Records.empty(); }

private:
    Records m_Records;
};
