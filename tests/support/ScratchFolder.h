// A scratch folder per test: a new folder below the temp folder, removed with
// everything in it when the object goes, links removed and never followed.
#pragma once

#include <string>

namespace testsupport {

class CScratchFolder {
public:
    // The folder's name starts with `stem` and is unique per call; the
    // default holds a blank to catch command lines that lack quotes.
    explicit CScratchFolder(const std::wstring& stem = L"tavrin test");
    // Programs started in the folder (and Wine's console hosts) keep it busy
    // until they have ended: the removal is retried for a while.
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::wstring& Path() const { return m_strPath; }
    std::wstring operator/(const std::wstring& name) const { return m_strPath + L"\\" + name; }

private:
    std::wstring m_strPath;
};

}  // namespace testsupport
