/*
 * Builds folder names from the company and product names and finds folders that earlier naming
 * forms left behind. Each name is copied, filtered by ApplyForm and then joined, either as a path
 * or with an underscore. The lookups try the older forms first and fall back to the reserved form,
 * whose path they hand back untested for the caller to create. Nothing is cached, so each call
 * reads the player settings again.
 */
#include "Platform/Linux/ApplicationFolderNames.h"
#include <cctype>
#include <cstring>
#include "Platform/Linux/PlayerSettingsAccess.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/PathFunctions.h"

namespace
{
bool IsReservedFolderNameByte(char c)
{
    // strchr also matches the terminator of its list, so NUL counts as reserved with or without
    // the explicit test.
    return c == 0 || strchr("\"%*./:<>?\\|", c) != nullptr;
}

// Tested as a signed byte: bytes of 128 and above are negative and never allowed.
bool IsAllowedFolderNameByte(char c)
{
    signed char s = static_cast<signed char>(c);
    // The sign test must stay first: isalnum and isspace are undefined for negative values other
    // than EOF.
    return s > 0 && (isalnum(s) || isspace(s));
}

// Filters both names in place, so callers pass copies. For the product "Sky.Run" the forms give
// "Sky._un" (shifted), "Sky_Run" (alnum), "Sky.Run" (company only) and "Sky_Run" (reserved).
void ApplyForm(core::string& company, core::string& product, CompanyProductNameForm form)
{
    switch (form)
    {
    case kNameFormShifted:
        SanitizeFolderNameShifted(company);
        SanitizeFolderNameShifted(product);
        break;
    case kNameFormAlnum:
        SanitizeFolderNameAlnum(company);
        SanitizeFolderNameAlnum(product);
        break;
    case kNameFormCompanyOnly:
        SanitizeFolderNameReserved(company);
        break;
    default:
        SanitizeFolderNameReserved(company);
        SanitizeFolderNameReserved(product);
        break;
    }
}

void GetSettingsNames(core::string& company, core::string& product)
{
    PlayerSettingsNames names;
    if (GetPlayerSettingsNames(names))
    {
        company = names.companyName;
        product = names.productName;
        return;
    }
    company = "unknown";
    product = "unknown";
}

bool IsUnsafeFolderPart(const core::string& part)
{
    // The size comparison catches an embedded NUL, at which a C path call would cut the name
    // short.
    return part.empty() || part == "." || part == ".." || strchr(part.c_str(), '/') != nullptr || part.size() != strlen(part.c_str());
}

// Judges the names after filtering, because the form decides what survives. A product ".." stays
// ".." in the company-only form but becomes "__" in the alnum form, so only the first is refused.
bool IsSafeLookupForm(const core::string& company, const core::string& product, CompanyProductNameForm form)
{
    core::string c(company), p(product);
    ApplyForm(c, p, form);
    // An empty company is allowed: the folder is then the product alone.
    return (c.empty() || !IsUnsafeFolderPart(c)) && !IsUnsafeFolderPart(p);
}
} // namespace

void SanitizeFolderNameReserved(core::string& name)
{
    for (size_t i = 0; i < name.size(); ++i)
        if (IsReservedFolderNameByte(name[i]))
            name[i] = '_';
}

void SanitizeFolderNameAlnum(core::string& name)
{
    for (size_t i = 0; i < name.size(); ++i)
        if (!IsAllowedFolderNameByte(name[i]))
            name[i] = '_';
}

// "A.BC" becomes "A._C". Walking forwards would give "A.__", since the new underscore is itself a
// disallowed byte and would spoil the one after it. The first byte is never replaced.
void SanitizeFolderNameShifted(core::string& name)
{
    // From the end, so that each test sees the byte before it unchanged.
    for (size_t j = name.size(); j-- > 1;)
        if (!IsAllowedFolderNameByte(name[j - 1]))
            name[j] = '_';
}

core::string MakeCompanyProductFolder(const core::string& company, const core::string& product, CompanyProductNameForm form)
{
    core::string c(company), p(product);
    ApplyForm(c, p, form);
    return JoinPath(c, p);
}

core::string MakeCompanyProductName(const core::string& company, const core::string& product, CompanyProductNameForm form)
{
    core::string c(company), p(product);
    ApplyForm(c, p, form);
    // The underscore is added even when the company is empty, so the result is then "_product",
    // unlike the folder form.
    c.push_back('_');
    c.append(p.c_str(), p.size());
    return c;
}

core::string GetCompanyProductFolder(CompanyProductNameForm form)
{
    core::string company, product;
    GetSettingsNames(company, product);
    return MakeCompanyProductFolder(company, product, form);
}

core::string GetCompanyProductName(CompanyProductNameForm form)
{
    core::string company, product;
    GetSettingsNames(company, product);
    return MakeCompanyProductName(company, product, form);
}

bool FindLegacyCompanyProductFolder(const core::string& base, core::string& path)
{
    core::string company, product;
    GetSettingsNames(company, product);
    // The order decides which folder wins when several exist. The shifted form is left to
    // FindCompanyProductFolder, which tries it before coming here.
    for (CompanyProductNameForm form : {kNameFormAlnum, kNameFormCompanyOnly})
    {
        if (!IsSafeLookupForm(company, product, form))
            continue;
        path = JoinPath(base, MakeCompanyProductFolder(company, product, form));
        if (DirectoryExists(path))
            return true;
    }
    path = JoinPath(base, MakeCompanyProductFolder(company, product, kNameFormReserved));
    return false;
}

bool FindCompanyProductFolder(const core::string& base, core::string& path)
{
    core::string company, product;
    GetSettingsNames(company, product);
    if (IsSafeLookupForm(company, product, kNameFormShifted))
    {
        path = JoinPath(base, MakeCompanyProductFolder(company, product, kNameFormShifted));
        if (DirectoryExists(path))
            return true;
    }
    // Sets path afresh, so a shifted path that was built but not found does not reach the caller.
    return FindLegacyCompanyProductFolder(base, path);
}

core::string GetCompanyProductCacheName()
{
    for (CompanyProductNameForm form : {kNameFormShifted, kNameFormAlnum})
    {
        // The check is made on the joined name, not on each part, because here the whole text has
        // to be one folder name.
        core::string name = GetCompanyProductName(form);
        // The shifted form keeps a '/' of the names; such a name is no single folder.
        if (!IsUnsafeFolderPart(name) && DirectoryExists(name))
            return name;
    }
    return GetCompanyProductName(kNameFormReserved);
}
