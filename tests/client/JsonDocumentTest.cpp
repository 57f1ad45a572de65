// The lenient JSON test that decides whether a probe answer counts.
#include "client/JsonDocument.h"

#include "system/UniqueHandle.h"

#include <gtest/gtest.h>

TEST(JsonDocument, LenientCases) {
    struct Case {
        std::string body;
        bool json;
    };
    const Case cases[] = {
        {"{}", true},
        {"{\"code\":0,\"data\":{\"update\":false}}", true},
        {"[1, 2, 3]", true},
        {"42", true},
        {"\"text\"", true},
        {"true", true},
        {"null", true},
        {"403 Forbidden", true},  // a bare number, then ignored text
        {"{} trailing words", true},
        {"// note\n{\"a\": 1 /* inline */}", true},
        {"  \r\n {}", true},
        {"", false},
        {"   ", false},
        {"<!DOCTYPE html><html><body>502</body></html>", false},
        {"<html>", false},
        {"{\"a\": }", false},
        {"{'a': 1}", false},  // single quotes are not JSON
        {"{\"a\": 1,}", false},
        {"Forbidden", false},
        {"\xEF\xBB\xBF{}", false},  // a byte-order mark is not skipped
    };
    for (const Case& c : cases) EXPECT_EQ(IsJsonDocument(c.body), c.json) << c.body;
}

TEST(JsonDocument, ModerateNestingIsFine) {
    const std::string nested = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(IsJsonDocument(nested));
}

namespace {
struct CDeepCheck {
    std::string body;
    bool result = true;
};
DWORD WINAPI CheckOnWorker(LPVOID param) noexcept {
    auto* check = static_cast<CDeepCheck*>(param);
    check->result = IsJsonDocument(check->body);
    return 0;
}
}  // namespace

// Probe threads run with the default stack: a hostile answer nested 100,000
// levels deep must be refused, not overflow it.
TEST(JsonDocument, VeryDeepNestingOnAWorkerThreadIsRefused) {
    for (const char* open : {"[", "{\"a\":"}) {
        CDeepCheck check;
        for (int i = 0; i < 100000; ++i) check.body += open;
        CUniqueHandle thread(::CreateThread(nullptr, 0, &CheckOnWorker, &check, 0, nullptr));
        ASSERT_TRUE(thread.valid());
        ASSERT_EQ(::WaitForSingleObject(thread.get(), 60000), WAIT_OBJECT_0);
        DWORD exitCode = 1;
        ::GetExitCodeThread(thread.get(), &exitCode);
        EXPECT_EQ(exitCode, 0u);
        EXPECT_FALSE(check.result) << open;
    }
}
