// The look of one element: colours per state, border, corner radius, font,
// text placement, images and the few kind-specific colours. Built from the
// built-in defaults, the resource file's per-tag defaults and named styles,
// and the element's own attributes, in that order.
#pragma once

#include "ui/toolkit/Values.h"
#include "ui/toolkit/XmlDocument.h"

#include <optional>
#include <string>

namespace xcgui {

class CResources;

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };
enum class Glyph { None, Close, Minimize, Chevron };

struct CStyle {
    Argb bg = 0;
    std::optional<Argb> bg2;  // gradient end colour
    bool bGradientHorizontal = false;
    std::optional<Argb> bgHover, bgPressed, bgDisabled, bgChecked;
    Argb border = 0;
    std::optional<Argb> borderHover, borderFocus, borderDisabled, borderChecked;
    int nBorderWidth = 1;
    int nRadius = 0;

    Argb textColor = 0xFF1F2329;
    std::optional<Argb> textHover, textPressed, textDisabled;
    std::wstring strFont;  // resource font name; empty: the default font
    TextAlign align = TextAlign::Left;
    TextVAlign valign = TextVAlign::Center;
    bool bWrap = false;
    int padding[4] = {0, 0, 0, 0};  // left, top, right, bottom

    std::wstring strImage;  // resource image name, drawn over the background
    Glyph glyph = Glyph::None;
    bool bHandCursor = false;
    // The keyboard focus ring, drawn inside the element's edge.
    Argb focusRing = 0xFF2D6BFF;

    // Check buttons: the box and its tick.
    Argb boxBorder = 0xFFB8C0CC;
    Argb boxFill = 0xFFFFFFFF;
    Argb checkFill = 0xFF2D6BFF;
    Argb checkMark = 0xFFFFFFFF;
    int nBoxSize = 16;

    // Progress bars: the fill inside the track.
    Argb barColor = 0xFF2D6BFF;
    std::optional<Argb> barColor2;
    int nBarRadius = 0;
    int nBarInsetY = 0;

    // Rich edits: placeholder colour (the typed colour is textColor).
    Argb placeholderColor = 0xFF9AA3AE;
};

enum class StyleResult { Applied, NotAStyleAttribute, Invalid };

// Applies one attribute if it is a style attribute. Colour values may name a
// resource colour; an unknown name is a warning (transparent is used), a
// malformed value an error written to *error with file and line.
StyleResult ApplyStyleAttribute(CStyle& style, const CXmlAttribute& attribute, const CResources* resources,
                                const std::wstring& file, std::wstring* error);

}  // namespace xcgui
