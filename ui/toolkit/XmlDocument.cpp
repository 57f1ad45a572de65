// XmlLite-backed reading of layout and resource files (see XmlDocument.h).
// mingw ships xmllite.h but no import library: CreateXmlReader is resolved
// from xmllite.dll at run time.
#include "ui/toolkit/XmlDocument.h"

#include "system/DllSearch.h"
#include "system/UniqueHandle.h"
#include "ui/toolkit/Diagnostics.h"

#include <objbase.h>
#include <shlwapi.h>
#include <wrl/client.h>
#include <xmllite.h>

#include <cwctype>
#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace xcgui {
namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateXmlReaderFn ResolveCreateXmlReader() {
    // Loaded once for the life of the process: readers may be made at any time.
    // From System32 only: xmllite is no KnownDLL, and one beside the elevated
    // program would otherwise be taken. By its full System32 path where the
    // system refuses the search flag (Windows 7 without KB2533623).
    static CUniqueModule s_module(LoadSystemLibrary(L"xmllite.dll"));
    if (!s_module) return nullptr;
    return reinterpret_cast<CreateXmlReaderFn>(::GetProcAddress(s_module.get(), "CreateXmlReader"));
}

std::wstring HresultText(HRESULT hr) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Wine's XmlLite can return the same text node again and again without
// moving on (binary bytes after the root element); a file on which the
// reader stays in one place this many reads in a row is refused.
constexpr int kMaxReadsInOnePlace = 64;

bool IsBlank(const wchar_t* text, UINT length) {
    for (UINT i = 0; i < length; ++i) {
        if (!std::iswspace(text[i])) return false;
    }
    return true;
}

}  // namespace

bool LoadXmlFile(const std::wstring& path, std::unique_ptr<CXmlNode>* root, std::wstring* error) {
    const CreateXmlReaderFn createReader = ResolveCreateXmlReader();
    if (createReader == nullptr) {
        *error = path + L": " + ApiFailure(L"LoadSystemLibrary(xmllite.dll)", ::GetLastError());
        return false;
    }
    ComPtr<IStream> stream;
    HRESULT hr = ::SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                          FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream);
    if (FAILED(hr)) {
        *error = path + L": cannot be opened (SHCreateStreamOnFileEx failed: " + HresultText(hr) + L")";
        return false;
    }
    ComPtr<IXmlReader> reader;
    hr = createReader(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.GetAddressOf()), nullptr);
    if (FAILED(hr)) {
        *error = path + L": CreateXmlReader failed: " + HresultText(hr);
        return false;
    }
    // No DTDs: a layout has no use for entities, and refusing them keeps a
    // hostile file from expanding them.
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    hr = reader->SetInput(stream.Get());
    if (FAILED(hr)) {
        *error = path + L": IXmlReader::SetInput failed: " + HresultText(hr);
        return false;
    }

    std::unique_ptr<CXmlNode> document;
    std::vector<CXmlNode*> open;
    XmlNodeType type = XmlNodeType_None;
    UINT lastLine = 0;
    UINT lastColumn = 0;
    int readsInOnePlace = 0;
    while ((hr = reader->Read(&type)) == S_OK) {
        UINT line = 0;
        UINT column = 0;
        reader->GetLineNumber(&line);
        reader->GetLinePosition(&column);
        if (line != lastLine || column != lastColumn) {
            lastLine = line;
            lastColumn = column;
            readsInOnePlace = 0;
        } else if (++readsInOnePlace >= kMaxReadsInOnePlace) {
            *error = AtLine(path, line, L"malformed XML at column " + std::to_wstring(column) +
                                            L" (the XML reader makes no progress)");
            return false;
        }
        if (type == XmlNodeType_Element) {
            auto node = std::make_unique<CXmlNode>();
            const wchar_t* name = nullptr;
            reader->GetQualifiedName(&name, nullptr);
            node->strName = name != nullptr ? name : L"";
            node->nLine = line;
            const bool empty = reader->IsEmptyElement() != FALSE;
            for (HRESULT more = reader->MoveToFirstAttribute(); more == S_OK; more = reader->MoveToNextAttribute()) {
                CXmlAttribute attribute;
                const wchar_t* text = nullptr;
                reader->GetQualifiedName(&text, nullptr);
                attribute.strName = text != nullptr ? text : L"";
                reader->GetValue(&text, nullptr);
                attribute.strValue = text != nullptr ? text : L"";
                reader->GetLineNumber(&attribute.nLine);
                node->attributes.push_back(std::move(attribute));
            }
            reader->MoveToElement();
            CXmlNode* raw = node.get();
            if (open.empty()) {
                if (document) {
                    *error = AtLine(path, line, L"a second root element <" + raw->strName + L">");
                    return false;
                }
                document = std::move(node);
            } else {
                open.back()->children.push_back(std::move(node));
            }
            if (!empty) open.push_back(raw);
        } else if (type == XmlNodeType_EndElement) {
            if (!open.empty()) open.pop_back();
        } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA) {
            const wchar_t* text = nullptr;
            UINT length = 0;
            reader->GetValue(&text, &length);
            if (text != nullptr && !IsBlank(text, length)) {
                *error = AtLine(path, line, L"unexpected text content (values belong in attributes)");
                return false;
            }
        }
        // Comments, processing instructions, the XML declaration and
        // whitespace carry nothing for us.
    }
    if (FAILED(hr)) {
        UINT line = 0;
        UINT column = 0;
        reader->GetLineNumber(&line);
        reader->GetLinePosition(&column);
        *error = AtLine(path, line, L"malformed XML at column " + std::to_wstring(column) +
                                        L" (XmlLite error " + HresultText(hr) + L")");
        return false;
    }
    if (!document) {
        *error = path + L": no root element";
        return false;
    }
    *root = std::move(document);
    return true;
}

}  // namespace xcgui
