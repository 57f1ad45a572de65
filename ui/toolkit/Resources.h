// The resource table read by XC_LoadResource: named colours, fonts, images,
// named styles and per-tag defaults. Layouts refer to the entries by name.
// Owned by the toolkit; UI thread only.
#pragma once

#include "ui/toolkit/Values.h"
#include "ui/toolkit/XmlDocument.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
class Bitmap;
}

namespace xcgui {

// The element tags a layout may use (and a <default tag="..."> may name).
bool IsElementTag(const std::wstring& tag);

struct CAttributeSet {
    std::wstring strFile;  // where the attributes were written, for diagnostics
    std::vector<CXmlAttribute> attributes;
};

class CResources {
public:
    CResources();
    ~CResources();
    CResources(const CResources&) = delete;
    CResources& operator=(const CResources&) = delete;

    // Reads file; relative image paths are taken from folder. On any error:
    // false, a diagnostic naming file and line, and this table unchanged.
    bool Load(const std::wstring& file, const std::wstring& folder);

    bool FindColor(const std::wstring& name, Argb* color) const;
    bool HasFont(const std::wstring& name) const;
    // The font of that name at dpi (sizes are written for 96 DPI); the
    // default font for an empty or unknown name. Made on first use per DPI
    // and owned by this table.
    HFONT Font(const std::wstring& name, int dpi) const;
    bool HasImage(const std::wstring& name) const;
    // The image of that name scaled to exactly width x height, from the
    // sharpest artwork there is (a "name@2x" file beside it is used when the
    // drawn size calls for it). Scaled once per size and kept; null when
    // unknown.
    Gdiplus::Bitmap* ImageAt(const std::wstring& name, int width, int height) const;
    const CAttributeSet* NamedStyle(const std::wstring& name) const;
    const CAttributeSet* TagDefaults(const std::wstring& tag) const;

private:
    friend class CResourceReader;  // Resources.cpp: one reader per resource tag
    struct CTable;
    std::unique_ptr<CTable> m_table;
};

// Creates a font from a ';'-separated face list: the first face installed on
// the system is used (so "Microsoft YaHei;WenQuanYi Micro Hei" works on
// Windows and under Wine alike). size is in pixels.
HFONT CreateFontFromFaces(const std::wstring& faces, int size, int weight, bool italic, bool underline);

}  // namespace xcgui
