// The DLL search: restricted to System32 where the system can, the current
// folder taken out where it cannot, and System32's DLLs loaded by their full
// path where the system refuses LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 7
// without KB2533623). The missing calls are played by a loader of the test's
// own that records what it was asked and hands the rest to the system.
#include "system/DllSearch.h"

#include "system/PathText.h"
#include "system/SystemTool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CLoaderCall {
    std::wstring fileName;
    DWORD flags;
};

// What the fake loader was asked, and how it answers. One test at a time.
struct CFakeLoader {
    std::vector<DWORD> defaultDirectoryCalls;
    std::vector<std::wstring> dllDirectoryCalls;
    std::vector<CLoaderCall> loadCalls;
    BOOL defaultDirectoriesResult = TRUE;
    // Error for a load with LOAD_LIBRARY_SEARCH_SYSTEM32; 0 passes it on.
    DWORD searchFlagError = ERROR_INVALID_PARAMETER;
    // Bare names refused outright, as a system that lacks them would.
    std::vector<std::wstring> missing;
};
CFakeLoader* g_fake = nullptr;

BOOL WINAPI FakeSetDefaultDllDirectories(DWORD flags) {
    g_fake->defaultDirectoryCalls.push_back(flags);
    return g_fake->defaultDirectoriesResult;
}
BOOL WINAPI FakeSetDllDirectoryW(LPCWSTR folder) {
    g_fake->dllDirectoryCalls.push_back(folder ? folder : L"(null)");
    return TRUE;
}
HMODULE WINAPI FakeLoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
    g_fake->loadCalls.push_back({fileName, flags});
    if ((flags & LOAD_LIBRARY_SEARCH_SYSTEM32) && g_fake->searchFlagError != 0) {
        ::SetLastError(g_fake->searchFlagError);
        return nullptr;
    }
    for (const std::wstring& name : g_fake->missing) {
        if (SamePathText(name, fileName)) {
            ::SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
    }
    return ::LoadLibraryExW(fileName, nullptr, flags);
}

class DllSearchTest : public ::testing::Test {
protected:
    void SetUp() override { g_fake = &m_fake; }
    void TearDown() override { g_fake = nullptr; }

    CDllLoaderApi Api(bool withDefaultDirectories) const {
        return {withDefaultDirectories ? &FakeSetDefaultDllDirectories : nullptr, &FakeSetDllDirectoryW,
                &FakeLoadLibraryExW};
    }

    CFakeLoader m_fake;
};

std::wstring ModulePath(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

TEST_F(DllSearchTest, TheSearchIsSystem32OnlyWhereTheSystemCanDoIt) {
    EXPECT_TRUE(RestrictDllSearchToSystem32(Api(true)));
    ASSERT_EQ(m_fake.defaultDirectoryCalls.size(), 1u);
    EXPECT_EQ(m_fake.defaultDirectoryCalls[0], static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32));
    EXPECT_TRUE(m_fake.dllDirectoryCalls.empty());
}

TEST_F(DllSearchTest, WithoutSetDefaultDllDirectoriesTheCurrentFolderLeavesTheSearch) {
    const struct {
        const char* name;
        bool present;
        BOOL result;
    } cases[] = {{"the call is missing", false, FALSE}, {"the call fails", true, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake = CFakeLoader();
        m_fake.defaultDirectoriesResult = c.result;
        EXPECT_FALSE(RestrictDllSearchToSystem32(Api(c.present)));
        ASSERT_EQ(m_fake.dllDirectoryCalls.size(), 1u);
        EXPECT_EQ(m_fake.dllDirectoryCalls[0], L"");
    }
}

TEST_F(DllSearchTest, ARefusedSearchFlagLoadsTheDllByItsFullSystem32Path) {
    const std::wstring expected = SystemFolder() + L"\\xmllite.dll";
    const HMODULE module = LoadSystemLibrary(L"xmllite.dll", Api(false));
    ASSERT_NE(module, nullptr) << ::GetLastError();
    ASSERT_EQ(m_fake.loadCalls.size(), 2u);
    EXPECT_EQ(m_fake.loadCalls[0].fileName, L"xmllite.dll");
    EXPECT_EQ(m_fake.loadCalls[0].flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32));
    EXPECT_EQ(m_fake.loadCalls[1].fileName, expected);
    EXPECT_EQ(m_fake.loadCalls[1].flags, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
    EXPECT_TRUE(SamePathText(ModulePath(module), expected)) << ModulePath(module);
    ::FreeLibrary(module);
}

TEST_F(DllSearchTest, TheCommonControlsKeepTheirSideBySideRedirectionInTheFallback) {
    const HMODULE module = LoadSystemLibrary(L"comctl32.dll", Api(false));
    ASSERT_NE(module, nullptr) << ::GetLastError();
    ASSERT_EQ(m_fake.loadCalls.size(), 2u);
    EXPECT_EQ(m_fake.loadCalls[1].fileName, L"comctl32.dll");
    EXPECT_EQ(m_fake.loadCalls[1].flags, 0u);
    ::FreeLibrary(module);
}

TEST_F(DllSearchTest, OnlyARefusedFlagFallsBackAndOnlyBareNamesAreLoaded) {
    m_fake.searchFlagError = 0;
    m_fake.missing = {L"xmllite.dll"};
    EXPECT_EQ(LoadSystemLibrary(L"xmllite.dll", Api(true)), nullptr);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(m_fake.loadCalls.size(), 1u) << "a DLL that is not there was looked for elsewhere";

    m_fake = CFakeLoader();
    for (const wchar_t* path : {L"..\\xmllite.dll", L"C:\\planted\\xmllite.dll", L"C:xmllite.dll", L"a/b.dll", L""}) {
        EXPECT_EQ(LoadSystemLibrary(path, Api(true)), nullptr);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_TRUE(m_fake.loadCalls.empty());
}

// The DLLs of the list that this system does not have in System32 (Wine has
// neither cryptbase nor profapi), besides those the fake refuses.
size_t AbsentFromSystem32() {
    size_t absent = 0;
    for (const wchar_t* name : kPreloadedSystemDlls) {
        if (::GetFileAttributesW((SystemFolder() + L"\\" + name).c_str()) == INVALID_FILE_ATTRIBUTES) ++absent;
    }
    return absent;
}

// Preloading asks for every listed DLL from System32, in both ways, and
// names those it could not load.
TEST_F(DllSearchTest, PreloadingLoadsEachListedDllFromSystem32AndNamesTheMissingOnes) {
    ASSERT_NE(::GetFileAttributesW((SystemFolder() + L"\\setupapi.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    const std::vector<std::wstring> refused = {L"setupapi.dll", SystemFolder() + L"\\setupapi.dll"};
    m_fake.searchFlagError = 0;
    m_fake.missing = refused;
    const std::vector<std::wstring> missing = PreloadSystemDlls(Api(true));
    ASSERT_EQ(m_fake.loadCalls.size(), std::size(kPreloadedSystemDlls));
    for (const CLoaderCall& call : m_fake.loadCalls) {
        EXPECT_EQ(call.flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32)) << call.fileName;
    }
    EXPECT_EQ(missing.size(), 1 + AbsentFromSystem32());
    bool named = false;
    for (const std::wstring& entry : missing) named = named || entry.rfind(L"setupapi.dll (", 0) == 0;
    EXPECT_TRUE(named) << "the refused DLL is not named";

    // Where the flag is refused, each one by its full path.
    m_fake = CFakeLoader();
    m_fake.missing = refused;
    EXPECT_EQ(PreloadSystemDlls(Api(false)).size(), 1 + AbsentFromSystem32());
    size_t fullPathLoads = 0;
    for (const CLoaderCall& call : m_fake.loadCalls) {
        if (call.fileName.rfind(SystemFolder() + L"\\", 0) == 0) {
            ++fullPathLoads;
            EXPECT_EQ(call.flags, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH)) << call.fileName;
        }
    }
    EXPECT_EQ(fullPathLoads, std::size(kPreloadedSystemDlls));
}

// The real thing: after the program's start, the DLLs the common controls
// load by bare name are System32's, whatever lies beside the program.
TEST(SecureDllLoading, PutsSystem32sUxthemeAndDwmapiIntoTheProcess) {
    SecureDllLoading();
    for (const wchar_t* name : {L"uxtheme.dll", L"dwmapi.dll"}) {
        const HMODULE module = ::GetModuleHandleW(name);
        ASSERT_NE(module, nullptr) << "not loaded";
        EXPECT_TRUE(SamePathText(ModulePath(module), SystemFolder() + L"\\" + name)) << ModulePath(module);
    }
}

}  // namespace
