#pragma once
// Per-game folder names (persistent data, temporary cache, download cache) made from the
// company and product names of the player settings. Earlier forms of the naming produced other
// names for the same game, so a name can be built in four forms and callers look for folders of
// the older forms before they create one of the current form (form 3).
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

enum CompanyProductNameForm : int32_t
{
    kNameFormShifted = 0,    // the character after each disallowed one replaced
    kNameFormAlnum = 1,      // every character but letters, digits and white space replaced
    kNameFormCompanyOnly = 2, // reserved characters replaced in the company only
    kNameFormReserved = 3,   // reserved characters replaced in both (the current form)
};

// In place. NUL, '"', '%', '*', '.', '/', ':', '<', '>', '?', '\' and '|' become '_'.
void SanitizeFolderNameReserved(core::string& name);
// In place. Every byte that is not an ASCII letter, digit or white space becomes '_'.
void SanitizeFolderNameAlnum(core::string& name);
// In place. The byte after each byte that the alnum rule would replace becomes '_'; the
// disallowed byte itself stays (judged on the text as it was).
void SanitizeFolderNameShifted(core::string& name);

// "company/product" with both names filtered by the form; an empty company gives the product
// alone. The names come from the player settings ("unknown" for both before they are loaded).
core::string GetCompanyProductFolder(CompanyProductNameForm form);
core::string MakeCompanyProductFolder(const core::string& company, const core::string& product, CompanyProductNameForm form);
// "company_product" with both names filtered by the form.
core::string GetCompanyProductName(CompanyProductNameForm form);
core::string MakeCompanyProductName(const core::string& company, const core::string& product, CompanyProductNameForm form);

// Looks for an existing folder of form 1, then form 2, under base. True with that folder in
// path; otherwise false with path set to the form-3 folder (not tested). A form whose name part
// is empty, ".", ".." or holds a '/' is never looked up: it would name another game's folder or
// climb out of base.
bool FindLegacyCompanyProductFolder(const core::string& base, core::string& path);
// The form-0 folder under base when it exists (with the same refusals), else the legacy lookup.
bool FindCompanyProductFolder(const core::string& base, core::string& path);
// The name of forms 0, then 1, that exists as a directory (relative names resolve against the
// engine's current directory); otherwise the name of form 3.
core::string GetCompanyProductCacheName();
