// The stand-in product's launch log; see ProductLaunchLog.h.
#include "tests/support/ProductLaunchLog.h"

#include "tests/support/TestFiles.h"
#include "tests/support/TestText.h"

namespace testsupport {

std::vector<std::vector<std::wstring>> ReadLaunchRecords(const std::wstring& logPath) {
    std::vector<std::vector<std::wstring>> records;
    const std::wstring text = Widen(ReadFileBytes(logPath));
    size_t start = 0;
    for (size_t end = text.find(L"\r\n", start); end != std::wstring::npos; end = text.find(L"\r\n", start)) {
        const std::wstring line = text.substr(start, end - start);
        start = end + 2;
        if (line.empty()) continue;
        std::vector<std::wstring> fields;
        size_t fieldStart = 0;
        for (;;) {
            const size_t tab = line.find(L'\t', fieldStart);
            fields.push_back(line.substr(fieldStart, tab == std::wstring::npos ? std::wstring::npos : tab - fieldStart));
            if (tab == std::wstring::npos) break;
            fieldStart = tab + 1;
        }
        records.push_back(std::move(fields));
    }
    return records;
}

}  // namespace testsupport
