// A configuration that is a single IPv4 address repairs the host route once.
// "route" is played by the system tests' RouteStandIn (Wine has no route
// tool), put into this prefix's System32: the programs start it from there
// and nowhere else.
#include "client/ServiceList.h"
#include "system/UniqueHandle.h"
#include "tests/client/ServiceTestFixture.h"
#include "tests/support/SystemToolStandIn.h"

#include <memory>

namespace {

constexpr char kPrimary[] = "conf1.tavrinip.example";

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(0, full.rfind(L'\\'));
}

std::string ReadFileBytes(const std::wstring& path) {
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file) return bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                         nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t count = 0;
    for (const std::string& line : lines) count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

}  // namespace

class RouteRepair : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"tavrin route " + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        m_routeTool = std::make_unique<CSystemToolStandIn>(L"route.exe", ProgramFolder() + L"\\RouteStandIn.exe");
        ASSERT_TRUE(m_routeTool->Installed()) << "cannot put route.exe into System32: " << ::GetLastError();
        ASSERT_TRUE(WriteFileBytes(m_folder + L"\\route-print.txt",
                                   "IPv4 Route Table\r\n"
                                   "Network Destination        Netmask          Gateway       Interface  Metric\r\n"
                                   "          0.0.0.0          0.0.0.0      192.168.1.1    192.168.1.100     25\r\n"));
        ::DeleteFileW(RecordFile().c_str());
        ::SetEnvironmentVariableW(L"TAVRIN_ROUTE_RECORD", RecordFile().c_str());
        ::SetEnvironmentVariableW(L"TAVRIN_ROUTE_FIXTURE", (m_folder + L"\\route-print.txt").c_str());
    }

    void TearDown() override {
        m_routeTool.reset();
        ::SetEnvironmentVariableW(L"TAVRIN_ROUTE_RECORD", nullptr);
        ::SetEnvironmentVariableW(L"TAVRIN_ROUTE_FIXTURE", nullptr);
        for (const wchar_t* name : {L"route-print.txt", L"route-record.txt"}) {
            ::DeleteFileW((m_folder + L"\\" + name).c_str());
        }
        ::RemoveDirectoryW(m_folder.c_str());
    }

    std::wstring RecordFile() const { return m_folder + L"\\route-record.txt"; }

    // The command lines route.exe was started with, once the (unwaited)
    // "route add" has had its chance to run.
    std::vector<std::string> RouteCommands(bool expectAdd) {
        const ULONGLONG deadline = ::GetTickCount64() + (expectAdd ? 20000 : 2000);
        std::vector<std::string> lines;
        do {
            lines = Lines(ReadFileBytes(RecordFile()));
            if (expectAdd && CountStartingWith(lines, "route add") > 0) break;
            ::Sleep(50);
        } while (::GetTickCount64() < deadline);
        ::Sleep(300);  // a second "route add" would show up now
        return Lines(ReadFileBytes(RecordFile()));
    }

private:
    std::wstring m_folder;
    std::unique_ptr<CSystemToolStandIn> m_routeTool;
};

TEST_F(RouteRepair, SingleIPv4ConfigurationAddsTheHostRouteOnce) {
    Host(kPrimary, standin::Config("10.20.30.40"));
    EXPECT_EQ(FetchServiceList(State()), 1);
    EXPECT_EQ(State().CandidateAddresses(), (std::vector<std::wstring>{L"10.20.30.40"}));
    const std::vector<std::string> commands = RouteCommands(true);
    EXPECT_EQ(CountStartingWith(commands, "route print 0.0.0.0"), 1u);
    ASSERT_EQ(CountStartingWith(commands, "route add"), 1u);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "route add 10.20.30.40 192.168.1.1"), commands.end())
        << ::testing::PrintToString(commands);
}

TEST_F(RouteRepair, AlmostIPv4TextIsOnlyACandidate) {
    for (const char* text : {"10.20.30.40 ", "10.20.30.040", "1.2.3", "10.20.30.40|10.1.1.1"}) {
        auto* state = new CClientState();  // outlives the test, like every state here
        Host(kPrimary, standin::Config(text));
        EXPECT_EQ(FetchServiceList(*state), 1) << text;
        EXPECT_FALSE(state->CandidateAddresses().empty());
    }
    EXPECT_TRUE(RouteCommands(false).empty()) << "route was started";
}
