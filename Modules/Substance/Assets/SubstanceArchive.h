#pragma once
// The package asset (persistent type 184): a named object holding the package bytes of one or
// more procedural texture graphs as an opaque blob, through its counted package record.
#include "Runtime/Objects/NamedObject.h"

class SubstancePackageData;

class SubstanceArchive final : public NamedObject
{
    DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject)
public:
    SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    // The record; materials that bind the archive take references of their own.
    SubstancePackageData* GetPackageData() const { return m_PackageData; }

private:
    SubstancePackageData* m_PackageData;
};
