// Shell shortcuts read back for checks; see ShortcutFiles.h.
#include "tests/support/ShortcutFiles.h"

#include "system/UniqueHandle.h"

#include <shlobj.h>
#include <wrl/client.h>

namespace testsupport {

// Each text field is read into the same 1024-character buffer, emptied before every getter so a
// failing call leaves no text from the one before. The result is built in a local copy and
// assigned to `info` only at the end, once Load has succeeded.
bool ReadShortcut(const std::wstring& file, CShortcutInfo& info) {
    CComScope com;
    Microsoft::WRL::ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) return false;
    Microsoft::WRL::ComPtr<IPersistFile> persist;
    if (FAILED(link.As(&persist)) || FAILED(persist->Load(file.c_str(), STGM_READ))) return false;
    wchar_t text[1024] = {};
    CShortcutInfo result;
    LPITEMIDLIST idList = nullptr;
    if (SUCCEEDED(link->GetIDList(&idList)) && idList) {
        if (::SHGetPathFromIDListW(idList, text)) result.target = text;
        ::CoTaskMemFree(idList);
    }
    text[0] = L'\0';
    // GetPath is only the fallback, used when the item list is missing or gives no file-system
    // path.
    if (result.target.empty() && SUCCEEDED(link->GetPath(text, 1024, nullptr, SLGP_RAWPATH))) result.target = text;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(text, 1024))) result.workingFolder = text;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetArguments(text, 1024))) result.arguments = text;
    link->GetHotkey(&result.hotkey);
    info = result;
    return true;
}

// SHGFP_TYPE_CURRENT asks for the folder's present location; the MAX_PATH buffer is the size
// SHGetFolderPathW expects.
std::wstring ShellFolder(int folderId) {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, buffer))) return std::wstring();
    return buffer;
}

}  // namespace testsupport
