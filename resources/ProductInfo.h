// Product name, publisher and version: the one place that the version
// resources (.rc), the uninstall entry and the logs read, so that a new
// version is one edit of the four numbers below. Plain macros so that the
// resource compiler can read them too.
#pragma once

#define TAVRIN_PRODUCT_NAME        "TavrinIP"
#define TAVRIN_PUBLISHER           "Tavrin Network"
// Written out whole: the resource compiler does not join adjacent literals.
#define TAVRIN_LEGAL_COPYRIGHT     "Copyright (C) 2026 Tavrin Network"
#define TAVRIN_VERSION_MAJOR       1
#define TAVRIN_VERSION_MINOR       0
#define TAVRIN_VERSION_PATCH       0
#define TAVRIN_VERSION_BUILD       0

// "1.0.0.0": made from the numbers, never written out, so that the text of
// the resources and the registry cannot disagree with the numbers.
#define TAVRIN_STRINGIZE_(tokens)  #tokens
#define TAVRIN_STRINGIZE(tokens)   TAVRIN_STRINGIZE_(tokens)
#define TAVRIN_VERSION_TEXT \
    TAVRIN_STRINGIZE(TAVRIN_VERSION_MAJOR.TAVRIN_VERSION_MINOR.TAVRIN_VERSION_PATCH.TAVRIN_VERSION_BUILD)
