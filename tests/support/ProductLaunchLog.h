// The launch log of the stand-in product (tests/product): TavrinIP.exe
// appends one line per start to the file named by TAVRIN_PRODUCT_LAUNCH_LOG,
// UTF-8, its fields separated by tabs, each line ending in CR LF.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Every complete line of the log, split into its fields; empty when the file
// is missing. A line still being written (no CR LF yet) is left out.
std::vector<std::vector<std::wstring>> ReadLaunchRecords(const std::wstring& logPath);

}  // namespace testsupport
