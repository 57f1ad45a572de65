// Product constants shared by the version resources and the code (uninstall
// entry). Plain macros so that the resource compiler can read them too.
#pragma once

#define TAVRIN_PRODUCT_NAME        "TavrinIP"
#define TAVRIN_PUBLISHER           "Tavrin Network"
#define TAVRIN_VERSION_MAJOR       1
#define TAVRIN_VERSION_MINOR       0
#define TAVRIN_VERSION_PATCH       0
#define TAVRIN_VERSION_BUILD       0
#define TAVRIN_VERSION_TEXT        "1.0.0.0"
