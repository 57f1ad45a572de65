// Test fixture piece for the stored service address (HKCU "Software\tavrin"
// value "url"): remembers what is there, lets the test change it, and puts
// the original back (or removes what the test added) when it goes.
#pragma once

#include "tests/support/TestRegistry.h"

class CStoredUrlScope : public testsupport::CRegistryValueBackup {
public:
    CStoredUrlScope() : CRegistryValueBackup(HKEY_CURRENT_USER, L"Software\\tavrin", L"url") {}
};
