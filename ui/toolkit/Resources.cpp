// Reading of the resource file (see Resources.h).
#include "ui/toolkit/Resources.h"

#include "ui/toolkit/Diagnostics.h"
#include "ui/toolkit/ElementTags.h"
#include "ui/toolkit/ImageFile.h"
#include "ui/toolkit/Style.h"

#include "system/UniqueHandle.h"

#include <objidl.h>  // GDI+ needs it and WIN32_LEAN_AND_MEAN leaves it out
#include <gdiplus.h>

#include <algorithm>
#include <cwctype>
#include <tuple>

namespace xcgui {

namespace {

// The values of one <font> entry. faces keeps the whole ';' list as written, and it is resolved
// against the installed fonts each time a font is made from it.
struct CFontStyle {
    std::wstring faces;
    int size = 14;  // pixels at 96 DPI
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
};

// The artwork of one image: the file named in the resource file and, when
// it lies beside it, the double-size "name@2x" file.
struct CImageArt {
    std::unique_ptr<Gdiplus::Bitmap> normal;
    std::unique_ptr<Gdiplus::Bitmap> doubled;
};

}  // namespace

// Every entry map is keyed by the name written in the file, so a later entry of the same name
// replaces an earlier one. The const lookups below still fill the two caches, because the table is
// reached through a pointer.
struct CResources::CTable {
    std::map<std::wstring, Argb> colors;
    std::map<std::wstring, CFontStyle> fonts;
    std::map<std::wstring, CImageArt> images;
    std::map<std::wstring, CAttributeSet> styles;
    std::map<std::wstring, CAttributeSet> defaults;
    // Made on use: fonts per (name, DPI), images per (name, width, height).
    std::map<std::pair<std::wstring, int>, CUniqueFont> madeFonts;
    // Each cached bitmap is an exact-size copy. Requests for the same image at different sizes
    // each keep their own copy.
    std::map<std::tuple<std::wstring, int, int>, std::unique_ptr<Gdiplus::Bitmap>> scaledImages;
};

namespace {

// The faces of the font used for an empty or unknown font name, tried in this order.
constexpr const wchar_t* kDefaultFaces = L"Microsoft YaHei;WenQuanYi Micro Hei;SimSun";
constexpr int kDefaultFontSize = 14;

// Called for the first matching family: it records the match and returns 0 to stop the enumeration
// there.
int CALLBACK NoteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// Names of LF_FACESIZE characters or more cannot fit with their terminator, so they count as not
// installed. The zeroed query keeps the copied name terminated.
bool IsFaceInstalled(const std::wstring& face) {
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW query = {};
    query.lfCharSet = DEFAULT_CHARSET;
    face.copy(query.lfFaceName, face.size());
    const CWindowDc screen(nullptr);
    bool found = false;
    ::EnumFontFamiliesExW(screen.get(), &query, NoteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// Splits on ';', trims white space and drops empty pieces. For example, "A; B;;" gives "A" and
// "B", and an empty list gives nothing.
std::vector<std::wstring> SplitFaces(const std::wstring& faces) {
    std::vector<std::wstring> result;
    size_t start = 0;
    // The <= lets the piece after the last ';' be read: for "A;B" the second round finds no ';',
    // takes "B", and start becomes 4, which ends the loop.
    while (start <= faces.size()) {
        size_t end = faces.find(L';', start);
        if (end == std::wstring::npos) end = faces.size();
        std::wstring face = faces.substr(start, end - start);
        while (!face.empty() && std::iswspace(face.front())) face.erase(face.begin());
        while (!face.empty() && std::iswspace(face.back())) face.pop_back();
        if (!face.empty()) result.push_back(face);
        start = end + 1;
    }
    return result;
}

// "<folder>\\logo@2x.png" for "<folder>\\logo.png"; null when there is none.
std::unique_ptr<Gdiplus::Bitmap> LoadDoubleSizeArt(const std::wstring& path) {
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return nullptr;
    const std::wstring doubled = path.substr(0, dot) + L"@2x" + path.substr(dot);
    // A missing double-size file is not an error and stays silent; only one that exists but cannot
    // be read is warned about.
    if (::GetFileAttributesW(doubled.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    auto bitmap = LoadImageFile(doubled);
    if (bitmap->GetLastStatus() != Gdiplus::Ok) {
        ReportWarning(L"image file \"" + doubled + L"\" cannot be read; the normal size is used");
        return nullptr;
    }
    return bitmap;
}

// Resource names are 1 to 64 characters, each a letter, a digit, '-', '_' or '.'.
bool IsValidName(const std::wstring& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(),
                       [](wchar_t c) { return std::iswalnum(c) || c == L'-' || c == L'_' || c == L'.'; });
}

// Checks the attribute names of one resource entry and hands back the values.
class CEntryReader {
public:
    // Keeps references to the node, file name and error string, so it must not outlive them.
    CEntryReader(const CXmlNode& node, const std::wstring& file, std::wstring* error)
        : m_node(node), m_file(file), m_error(error) {}

    // Fails for attributes outside allowed (unless styleAllowed and a style
    // attribute) and for missing required ones.
    bool Check(std::initializer_list<const wchar_t*> allowed, std::initializer_list<const wchar_t*> required,
               bool styleAllowed, const CResources* resources, CStyle* scratch) {
        // Attributes are checked in written order, and the first bad one ends the check. Style
        // attributes are applied to scratch only to validate them; scratch is thrown away by the
        // caller.
        for (const CXmlAttribute& attribute : m_node.attributes) {
            if (std::any_of(allowed.begin(), allowed.end(),
                            [&](const wchar_t* name) { return attribute.strName == name; })) {
                continue;
            }
            if (styleAllowed) {
                const StyleResult result = ApplyStyleAttribute(*scratch, attribute, resources, m_file, m_error);
                if (result == StyleResult::Applied) continue;
                // An Invalid style value returns at once without writing a message here. Any other
                // result that is not Applied is reported as an unknown attribute below.
                if (result == StyleResult::Invalid) return false;
            }
            *m_error = AtLine(m_file, attribute.nLine,
                              L"unknown attribute \"" + attribute.strName + L"\" on <" + m_node.strName + L">");
            return false;
        }
        // Required names are checked only after every written attribute has passed, so an unknown
        // attribute is reported before a missing one.
        for (const wchar_t* name : required) {
            if (Find(name) == nullptr) {
                *m_error = AtLine(m_file, m_node.nLine,
                                  L"<" + m_node.strName + L"> needs the attribute \"" + name + L"\"");
                return false;
            }
        }
        return true;
    }

    // With a repeated attribute name, the first occurrence is the one used.
    const CXmlAttribute* Find(const wchar_t* name) const {
        for (const CXmlAttribute& attribute : m_node.attributes) {
            if (attribute.strName == name) return &attribute;
        }
        return nullptr;
    }

    std::wstring Value(const wchar_t* name, const wchar_t* fallback = L"") const {
        const CXmlAttribute* attribute = Find(name);
        return attribute != nullptr ? attribute->strValue : fallback;
    }

    // Always returns false, so a reader can write "return entry.Fail(...)".
    bool Fail(const CXmlAttribute& attribute, const std::wstring& expected) {
        *m_error = AtLine(m_file, attribute.nLine, L"bad value \"" + attribute.strValue + L"\" of attribute \"" +
                                                       attribute.strName + L"\" (expected " + expected + L")");
        return false;
    }

    bool FailAt(unsigned line, const std::wstring& what) {
        *m_error = AtLine(m_file, line, what);
        return false;
    }

private:
    const CXmlNode& m_node;
    const std::wstring& m_file;
    std::wstring* m_error;
};

}  // namespace

bool IsElementTag(const std::wstring& tag) { return FindElementTag(tag) != nullptr; }

// Example: for "A;B" with only B installed, B is used; with neither installed, B, the last one, is
// still written into the font. An empty list leaves the face name empty.
HFONT CreateFontFromFaces(const std::wstring& faces, int size, int weight, bool italic, bool underline) {
    const std::vector<std::wstring> candidates = SplitFaces(faces);
    std::wstring chosen;
    for (const std::wstring& face : candidates) {
        if (IsFaceInstalled(face)) {
            chosen = face;
            break;
        }
    }
    if (chosen.empty() && !candidates.empty()) chosen = candidates.back();
    LOGFONTW font = {};
    // A negative height asks GDI for a character height of size pixels, not a cell height.
    font.lfHeight = -size;
    font.lfWeight = weight;
    font.lfItalic = italic ? TRUE : FALSE;
    font.lfUnderline = underline ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfQuality = CLEARTYPE_QUALITY;
    // Longer names are cut to LF_FACESIZE - 1 characters, and the zeroed LOGFONTW keeps them
    // terminated.
    chosen.copy(font.lfFaceName, std::min<size_t>(chosen.size(), LF_FACESIZE - 1));
    return ::CreateFontIndirectW(&font);
}

CResources::CResources() : m_table(std::make_unique<CTable>()) {}

CResources::~CResources() = default;

// One reader per resource tag. Each checks its entry's attributes and values
// and adds the entry to the table being read; false with *error set.
class CResourceReader {
public:
    // staged: the resources read so far from this file, not yet in use.
    using Read = bool (*)(const CXmlNode& node, const std::wstring& file, const std::wstring& folder,
                          CResources& staged, std::wstring* error);

    // One entry per resource tag, found by name in Find.
    struct CTag {
        const wchar_t* name;
        // Styles may use colour names defined anywhere in the file: they are
        // read after the colours, fonts and images.
        bool readLast;
        Read read;
    };

    // A linear search over the five known tags; any other name gives null.
    static const CTag* Find(const std::wstring& name) {
        static const CTag kTags[] = {
            {L"color", false, &ReadColor},
            {L"font", false, &ReadFont},
            {L"image", false, &ReadImage},
            {L"style", true, &ReadStyle},
            {L"default", true, &ReadDefault},
        };
        for (const CTag& tag : kTags) {
            if (name == tag.name) return &tag;
        }
        return nullptr;
    }

private:
    static bool ReadColor(const CXmlNode& node, const std::wstring& file, const std::wstring&, CResources& staged,
                          std::wstring* error) {
        CEntryReader entry(node, file, error);
        // A colour may be redefined later in the same file; the last value wins.
        if (!entry.Check({L"name", L"value"}, {L"name", L"value"}, false, nullptr, nullptr)) return false;
        if (!IsValidName(entry.Value(L"name"))) return entry.Fail(*entry.Find(L"name"), L"a name of letters, digits, - _ .");
        Argb color = 0;
        if (!ParseColorLiteral(entry.Value(L"value"), &color)) return entry.Fail(*entry.Find(L"value"), L"#RRGGBB or #AARRGGBB");
        staged.m_table->colors[entry.Value(L"name")] = color;
        return true;
    }

    static bool ReadFont(const CXmlNode& node, const std::wstring& file, const std::wstring&, CResources& staged,
                         std::wstring* error) {
        CEntryReader entry(node, file, error);
        if (!entry.Check({L"name", L"face", L"size", L"weight", L"italic", L"underline"}, {L"name", L"face"}, false,
                         nullptr, nullptr)) {
            return false;
        }
        // Absent optional attributes keep these values.
        int size = kDefaultFontSize;
        int weight = FW_NORMAL;
        bool italic = false;
        bool underline = false;
        if (!IsValidName(entry.Value(L"name"))) return entry.Fail(*entry.Find(L"name"), L"a name of letters, digits, - _ .");
        // Size is given in pixels at 96 DPI and must be 6 to 200.
        if (entry.Find(L"size") && (!ParseInt(entry.Value(L"size"), &size) || size < 6 || size > 200)) {
            return entry.Fail(*entry.Find(L"size"), L"a pixel size from 6 to 200");
        }
        if (entry.Find(L"weight")) {
            const std::wstring w = entry.Value(L"weight");
            if (w == L"normal") {
                weight = FW_NORMAL;
            } else if (w == L"bold") {
                weight = FW_BOLD;
            } else if (!ParseInt(w, &weight) || weight < 100 || weight > 900) {
                return entry.Fail(*entry.Find(L"weight"), L"normal, bold or 100 to 900");
            }
        }
        if (entry.Find(L"italic") && !ParseBool(entry.Value(L"italic"), &italic)) return entry.Fail(*entry.Find(L"italic"), L"true or false");
        if (entry.Find(L"underline") && !ParseBool(entry.Value(L"underline"), &underline)) return entry.Fail(*entry.Find(L"underline"), L"true or false");
        // Made once here to refuse a font the system cannot make; the fonts
        // drawn with are made per DPI on use.
        const CUniqueFont font(CreateFontFromFaces(entry.Value(L"face"), size, weight, italic, underline));
        if (!font) return entry.FailAt(node.nLine, ApiFailure(L"CreateFontIndirectW", ::GetLastError()));
        // The whole face list is stored, not the face chosen now, so each DPI's font picks again
        // from the installed fonts.
        staged.m_table->fonts[entry.Value(L"name")] = CFontStyle{entry.Value(L"face"), size, weight, italic, underline};
        return true;
    }

    static bool ReadImage(const CXmlNode& node, const std::wstring& file, const std::wstring& folder, CResources& staged,
                          std::wstring* error) {
        CEntryReader entry(node, file, error);
        if (!entry.Check({L"name", L"file"}, {L"name", L"file"}, false, nullptr, nullptr)) return false;
        const std::wstring relative = entry.Value(L"file");
        if (!IsValidName(entry.Value(L"name"))) return entry.Fail(*entry.Find(L"name"), L"a name of letters, digits, - _ .");
        // Images come from the resource folder only.
        if (relative.empty() || relative.find(L"..") != std::wstring::npos || relative.find(L':') != std::wstring::npos ||
            relative[0] == L'\\' || relative[0] == L'/') {
            return entry.Fail(*entry.Find(L"file"), L"a file name inside the resource folder");
        }
        // With an empty folder, the relative name is used as is, relative to the current
        // directory.
        const std::wstring path = folder.empty() ? relative : folder + L"\\" + relative;
        auto bitmap = LoadImageFile(path);
        if (bitmap->GetLastStatus() != Gdiplus::Ok) {
            return entry.FailAt(node.nLine, L"image file \"" + path + L"\" cannot be read (GDI+ status " +
                                                std::to_wstring(static_cast<int>(bitmap->GetLastStatus())) + L")");
        }
        CImageArt art;
        art.normal = std::move(bitmap);
        // The double-size artwork is optional; a null here makes ImageAt always scale the normal
        // one.
        art.doubled = LoadDoubleSizeArt(path);
        staged.m_table->images[entry.Value(L"name")] = std::move(art);
        return true;
    }

    static bool ReadStyle(const CXmlNode& node, const std::wstring& file, const std::wstring&, CResources& staged,
                          std::wstring* error) {
        // Named styles are keyed by a resource name and kept in styles; defaults below are keyed
        // by an element tag and kept in defaults.
        return ReadAttributeSet(node, file, {L"name", &IsValidName, L"a name of letters, digits, - _ .",
                                             &CResources::CTable::styles}, staged, error);
    }

    static bool ReadDefault(const CXmlNode& node, const std::wstring& file, const std::wstring&, CResources& staged,
                            std::wstring* error) {
        return ReadAttributeSet(node, file, {L"tag", &IsElementTag, L"an element tag", &CResources::CTable::defaults},
                                staged, error);
    }

    // What tells a named style from a tag's defaults: the attribute that
    // keys it, the rule for its value, and where it is kept.
    struct CSetKey {
        const wchar_t* attribute;
        bool (*valid)(const std::wstring& value);
        const wchar_t* expected;
        // A pointer to the member map, so ReadAttributeSet fills styles or defaults without
        // knowing which.
        std::map<std::wstring, CAttributeSet> CResources::CTable::*sets;
    };

    // A named style or a tag's defaults: its key and look attributes, whose
    // values are checked now against the colours of this file and kept as
    // written, to be applied to each element later.
    static bool ReadAttributeSet(const CXmlNode& node, const std::wstring& file, const CSetKey& key,
                                 CResources& staged, std::wstring* error) {
        CEntryReader entry(node, file, error);
        CStyle scratch;
        // staged is passed as the resources, so colour names in style values resolve against the
        // colours of this file read in the first pass.
        if (!entry.Check({key.attribute}, {key.attribute}, true, &staged, &scratch)) return false;
        const std::wstring keyValue = entry.Value(key.attribute);
        if (!key.valid(keyValue)) return entry.Fail(*entry.Find(key.attribute), key.expected);
        CAttributeSet set;
        set.strFile = file;
        // Every attribute but the key is copied as written, including its line, and strFile
        // records the file for later diagnostics.
        for (const CXmlAttribute& attribute : node.attributes) {
            if (attribute.strName != key.attribute) set.attributes.push_back(attribute);
        }
        ((*staged.m_table).*key.sets)[keyValue] = std::move(set);
        return true;
    }
};

// Everything is read into a separate table and swapped in only when the whole file succeeds. Any
// failure returns before the swap and leaves the current table as it was.
bool CResources::Load(const std::wstring& file, const std::wstring& folder) {
    std::unique_ptr<CXmlNode> root;
    std::wstring error;
    if (!LoadXmlFile(file, &root, &error)) {
        ReportError(error);
        return false;
    }
    if (root->strName != L"resource") {
        ReportError(AtLine(file, root->nLine, L"the root element must be <resource>, not <" + root->strName + L">"));
        return false;
    }
    CResources staged;
    // Pass one reads colours, fonts, images and unknown tags; pass two reads styles and defaults,
    // whatever their place in the file.
    for (const bool readingLast : {false, true}) {
        for (const auto& child : root->children) {
            const CXmlNode& node = *child;
            const CResourceReader::CTag* tag = CResourceReader::Find(node.strName);
            // An unknown tag is reported in the first pass, where it stands.
            if ((tag != nullptr ? tag->readLast : false) != readingLast) continue;
            // A child element is reported before an unknown tag name, so <foo><bar/></foo> is
            // reported as holding <bar>.
            if (!node.children.empty()) {
                ReportError(AtLine(file, node.children.front()->nLine,
                                   L"<" + node.strName + L"> cannot hold <" + node.children.front()->strName + L">"));
                return false;
            }
            if (tag == nullptr) {
                ReportError(AtLine(file, node.nLine, L"unknown tag <" + node.strName + L">"));
                return false;
            }
            if (!tag->read(node, file, folder, staged, &error)) {
                ReportError(error);
                return false;
            }
        }
    }
    // After the swap, staged holds the old table and destroys it on return, together with every
    // font and scaled bitmap it made, so handles and pointers from the old table go stale.
    m_table.swap(staged.m_table);
    return true;
}

bool CResources::FindColor(const std::wstring& name, Argb* color) const {
    const auto found = m_table->colors.find(name);
    if (found == m_table->colors.end()) return false;
    *color = found->second;
    return true;
}

bool CResources::HasFont(const std::wstring& name) const { return m_table->fonts.count(name) != 0; }

// Unknown names share the empty-name cache entry. Example: the default 14-pixel size at 144 DPI
// gives MulDiv(14, 144, 96) = 21 pixels.
HFONT CResources::Font(const std::wstring& name, int dpi) const {
    const auto named = m_table->fonts.find(name);
    // The default font is kept under the empty name.
    const std::wstring key = named != m_table->fonts.end() ? name : std::wstring();
    // The [] inserts an empty entry on first use. If making the font fails, the entry stays empty,
    // null is returned, and the next call tries again.
    CUniqueFont& made = m_table->madeFonts[{key, dpi}];
    if (!made) {
        const CFontStyle use = named != m_table->fonts.end() ? named->second : CFontStyle{kDefaultFaces, kDefaultFontSize};
        made.reset(CreateFontFromFaces(use.faces, ::MulDiv(use.size, dpi, 96), use.weight, use.italic, use.underline));
    }
    return made.get();
}

bool CResources::HasImage(const std::wstring& name) const { return m_table->images.count(name) != 0; }

// Example: with 16x16 normal art and 32x32 double art, 24x24 or 16x20 is drawn from the double
// art, while 16x16 or 12x12 comes from the normal art.
Gdiplus::Bitmap* CResources::ImageAt(const std::wstring& name, int width, int height) const {
    const auto found = m_table->images.find(name);
    if (found == m_table->images.end() || width <= 0 || height <= 0) return nullptr;
    // The cache entry is created here, before scaling. It stays empty if scaling cannot start, so
    // later calls retry.
    auto& scaled = m_table->scaledImages[{name, width, height}];
    if (scaled) return scaled.get();
    // The double-size artwork as soon as the normal one would be enlarged.
    const CImageArt& art = found->second;
    Gdiplus::Bitmap* source = art.normal.get();
    if (art.doubled && (width > static_cast<int>(source->GetWidth()) || height > static_cast<int>(source->GetHeight()))) {
        source = art.doubled.get();
    }
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
    // When the target bitmap cannot be made, the unscaled source is returned and not cached, so
    // the caller gets the wrong size for that call.
    if (bitmap->GetLastStatus() != Gdiplus::Ok) return source;
    {
        Gdiplus::Graphics graphics(bitmap.get());
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        // Source copy writes the scaled pixels, alpha included, straight into the new bitmap
        // instead of blending them over its initial contents.
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        Gdiplus::ImageAttributes edges;
        // Without it the edge pixels blend with transparent black outside.
        edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
        graphics.DrawImage(source, Gdiplus::Rect(0, 0, width, height), 0, 0, static_cast<INT>(source->GetWidth()),
                           static_cast<INT>(source->GetHeight()), Gdiplus::UnitPixel, &edges);
    }
    scaled = std::move(bitmap);
    return scaled.get();
}

// The returned pointer points into the current table and lasts only until the next successful
// Load.
const CAttributeSet* CResources::NamedStyle(const std::wstring& name) const {
    const auto found = m_table->styles.find(name);
    return found != m_table->styles.end() ? &found->second : nullptr;
}

const CAttributeSet* CResources::TagDefaults(const std::wstring& tag) const {
    const auto found = m_table->defaults.find(tag);
    return found != m_table->defaults.end() ? &found->second : nullptr;
}

}  // namespace xcgui
