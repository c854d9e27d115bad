// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ScintillaTextView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#include <QColor>
#include <QDragEnterEvent>
#include <QFont>
#include <QFontInfo>
#include <QMimeData>
#include <QScopeGuard>
#include <Qsci/qscilexerjson.h>

#include "diagnostics/Log.h"
#include "editor/LongLines.h"
#include "gui/LongLineBar.h"

namespace qn {
namespace {

const QColor kGutterGrey(240, 240, 240);
const QColor kSeparatorGrey(160, 160, 160);
const QColor kFoldGrey(128, 128, 128);
// The change-bar colour is the colour value 59900, which stores blue, green, red: 0x00E9FC.
const QColor kChangedLineColour(252, 233, 0);
constexpr int kMarksMarginWidth = 24;
constexpr int kChangeBarWidth = 4;
constexpr int kSeparatorWidth = 2;
constexpr int kFoldMarginWidth = 14;
constexpr int kLineNumberPadding = 6;

constexpr int kFontPixels = 13;

// A line longer than this is laid out again only when it changes: Scintilla measures a line
// whole, which takes seconds for a document of megabytes written on one line.
constexpr std::size_t kLongLineBytes = 10000;
// Position cache entries for such a text: its short pieces (numbers, names, punctuation)
// are then measured once, so a keystroke on the long line costs a lookup per piece.
constexpr long kLongLinePositionCache = 1L << 20;
// Scintilla's defaults, for texts without long lines.
constexpr long kDefaultPositionCache = 1024;

/// Courier New, or the system's fixed-pitch face where it is missing, 13 pixels, drawn
/// without anti-aliasing.
QFont editorFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(kFontPixels);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

/// The editor font as Scintilla's styles can hold it: one resolved family and a size in
/// points (a pixel size would reach them as -1 points).
QFont styleFont(const QWidget& widget) {
    const QFont pixelFont = editorFont();
    QFont font(QFontInfo(pixelFont).family());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(kFontPixels * 72.0 / widget.logicalDpiY());
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int decimalDigits(long number) {
    int digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

ScintillaTextView::ScintillaTextView(QWidget* parent) : QsciScintilla(parent) {
    setObjectName(QStringLiteral("textEdit"));
    setUtf8(true);
    setUpLook();
    setUpMargins();
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &ScintillaTextView::onModified);
    // An undo back to the text SetText gave ends the user's edit.
    connect(this, &QsciScintillaBase::SCN_SAVEPOINTREACHED, this, [this] { notifyUserChange(); });
    fitLineNumberMargin();
}

void ScintillaTextView::setUpLook() {
    setFont(editorFont());
    const QFont font = styleFont(*this);
    SendScintilla(SCI_SETFONTQUALITY, static_cast<long>(SC_EFF_QUALITY_NON_ANTIALIASED));
    // The lexer styles only what is about to be painted, so a large SetText stays cheap.
    auto* lexer = new QsciLexerJSON(this);
    lexer->setDefaultFont(font);
    lexer->setFont(font); // every style
    // A fold ends at its closing bracket, not at the blank lines after it.
    lexer->setFoldCompact(false);
    setLexer(lexer);

    // Matched braces are drawn bold in the text's font; the lexer leaves these styles alone.
    setBraceMatching(SloppyBraceMatch);
    const QByteArray family = font.family().toUtf8();
    for (const int style : {STYLE_BRACELIGHT, STYLE_BRACEBAD}) {
        const auto number = static_cast<unsigned long>(style);
        SendScintilla(SCI_STYLESETFONT, number, family.constData());
        SendScintilla(SCI_STYLESETSIZEFRACTIONAL, number,
                      std::lround(font.pointSizeF() * static_cast<int>(SC_FONT_SIZE_MULTIPLIER)));
        SendScintilla(SCI_STYLESETBOLD, number, 1L);
    }

    setEdgeMode(EdgeNone);
    // Horizontal scrolling follows the widest line shown rather than a fixed width.
    setScrollWidth(1);
    setScrollWidthTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ScintillaTextView::setUpMargins() {
    setMargins(kFoldMargin + 1);
    setMarginsBackgroundColor(kGutterGrey);
    setMarginsFont(styleFont(*this));

    markerDefine(FullRectangle, kChangedLineMarker);
    setMarkerBackgroundColor(kChangedLineColour, kChangedLineMarker);
    setMarkerForegroundColor(kChangedLineColour, kChangedLineMarker);

    constexpr int kFoldMarkers = static_cast<int>(SC_MASK_FOLDERS);
    constexpr int kChangeMask = 1 << kChangedLineMarker;
    setMarginType(kMarksMargin, SymbolMargin);
    setMarginWidth(kMarksMargin, kMarksMarginWidth);
    setMarginMarkerMask(kMarksMargin, ~kFoldMarkers & ~kChangeMask);

    setMarginType(kLineNumberMargin, NumberMargin);
    setMarginMarkerMask(kLineNumberMargin, 0);

    setMarginType(kChangeBarMargin, SymbolMargin);
    setMarginWidth(kChangeBarMargin, kChangeBarWidth);
    setMarginMarkerMask(kChangeBarMargin, kChangeMask);

    setMarginType(kSeparatorMargin, SymbolMarginColor);
    setMarginBackgroundColor(kSeparatorMargin, kSeparatorGrey);
    setMarginWidth(kSeparatorMargin, kSeparatorWidth);
    setMarginMarkerMask(kSeparatorMargin, 0);

    setFolding(BoxedTreeFoldStyle, kFoldMargin);
    setMarginWidth(kFoldMargin, kFoldMarginWidth);
    setFoldMarginColors(kGutterGrey, kGutterGrey);
    for (int marker = SC_MARKNUM_FOLDEREND; marker <= static_cast<int>(SC_MARKNUM_FOLDEROPEN);
         ++marker) {
        // QScintilla's colour setters only reach the markers it handed out itself.
        const auto number = static_cast<unsigned long>(marker);
        SendScintilla(SCI_MARKERSETFORE, number, QColor(Qt::white));
        SendScintilla(SCI_MARKERSETBACK, number, kFoldGrey);
    }
}

void ScintillaTextView::ShowPlace(std::int64_t line, std::int64_t pos) {
    const long lines = SendScintilla(SCI_GETLINECOUNT);
    const auto index = static_cast<unsigned long>(std::clamp<std::int64_t>(line - 1, 0, lines - 1));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, index);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, index);
    // Byte positions, as the reader counts them; a pos inside a character goes to its start.
    const long at = static_cast<long>(std::clamp<std::int64_t>(start + pos, start, end));
    long caret = at;
    if (at < end) {
        caret = SendScintilla(SCI_POSITIONBEFORE,
                              static_cast<unsigned long>(SendScintilla(
                                  SCI_POSITIONAFTER, static_cast<unsigned long>(at))));
    }
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(caret));
    SendScintilla(SCI_SCROLLCARET);
    setFocus(Qt::OtherFocusReason);
}

void ScintillaTextView::SetText(std::string_view text) {
    const long wasReadOnly = SendScintilla(SCI_GETREADONLY);
    const long eventMask = SendScintilla(SCI_GETMODEVENTMASK);
    m_settingText = true;
    const auto restore = qScopeGuard([&] {
        m_settingText = false;
        SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
        SendScintilla(SCI_SETMODEVENTMASK, eventMask);
        SendScintilla(SCI_SETREADONLY, wasReadOnly);
    });
    // Without modification notices the program's change is not taken for the user's, and
    // QScintilla does not copy the whole text into a QString for its accessibility notice.
    SendScintilla(SCI_SETMODEVENTMASK, 0L);
    SendScintilla(SCI_SETREADONLY, 0L);
    // Nothing of the old text is kept for undo, and copying it there would cost time.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    // A length-counted append takes every byte, NUL included.
    SendScintilla(SCI_APPENDTEXT, static_cast<std::uintptr_t>(text.size()), text.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    // The old text's marks would all pile up on the first line.
    SendScintilla(SCI_MARKERDELETEALL, -1L);
    SendScintilla(SCI_SETXOFFSET, 0L);
    fitLineNumberMargin();
    fitLayoutCaches(text);
}

void ScintillaTextView::fitLayoutCaches(std::string_view text) {
    const bool longLines = FindLongestLine(text).length > kLongLineBytes;
    // The caret's line alone is kept by default; a long line then is measured again at
    // every blink of the caret.
    SendScintilla(SCI_SETLAYOUTCACHE,
                  static_cast<long>(longLines ? SC_CACHE_DOCUMENT : SC_CACHE_CARET));
    SendScintilla(SCI_SETPOSITIONCACHE, longLines ? kLongLinePositionCache : kDefaultPositionCache);
}

std::string ScintillaTextView::GetText() const {
    const long length = SendScintilla(SCI_GETLENGTH);
    // Scintilla writes a terminating NUL after the text.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendScintilla(SCI_GETTEXT, static_cast<unsigned long>(length) + 1,
                  static_cast<void*>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void ScintillaTextView::SetReadOnly(bool readOnly) {
    setReadOnly(readOnly);
    // The view is read-only while it holds the too-large placeholder, which is no JSON:
    // it is not drawn as one long syntax error.
    auto* json = static_cast<QsciLexerJSON*>(lexer());
    const int errorLook = readOnly ? QsciLexerJSON::Default : QsciLexerJSON::Error;
    json->setColor(json->defaultColor(errorLook), QsciLexerJSON::Error);
    json->setPaper(json->defaultPaper(errorLook), QsciLexerJSON::Error);
}

void ScintillaTextView::ShowLongLineBar(const std::optional<std::string>& message) {
    if (m_longLineBar != nullptr) {
        m_longLineBar->ShowMessage(message);
    }
}

bool ScintillaTextView::ReadOnly() const {
    return isReadOnly();
}

void ScintillaTextView::SetOnUserChange(std::function<void()> handler) {
    m_onUserChange = std::move(handler);
}

void ScintillaTextView::onModified(int position, int modificationType, const char* /*text*/,
                                   int /*length*/, int linesAdded) {
    if ((modificationType & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) == 0) {
        return;
    }
    markChangedLines(position, (modificationType & SC_MOD_INSERTTEXT) != 0 ? linesAdded : 0);
    if (linesAdded != 0) {
        fitLineNumberMargin();
    }
    notifyUserChange();
}

void ScintillaTextView::notifyUserChange() {
    if (m_settingText) {
        return; // the program's change, not the user's
    }
    // The core's handler runs inside Qt's event delivery: nothing may escape.
    try {
        if (m_onUserChange) {
            m_onUserChange();
        }
    } catch (const std::exception& error) {
        Log("textEdit: change handler failed: ", error.what());
    } catch (...) {
        Log("textEdit: change handler failed");
    }
}

void ScintillaTextView::markChangedLines(int position, int linesAdded) {
    const long first =
        SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(std::max(position, 0)));
    for (long line = first; line <= first + std::max(linesAdded, 0); ++line) {
        if ((SendScintilla(SCI_MARKERGET, static_cast<unsigned long>(line)) &
             (1L << kChangedLineMarker)) == 0) {
            SendScintilla(SCI_MARKERADD, static_cast<unsigned long>(line),
                          static_cast<long>(kChangedLineMarker));
        }
    }
}

void ScintillaTextView::fitLineNumberMargin() {
    const int digits = std::max(2, decimalDigits(SendScintilla(SCI_GETLINECOUNT)));
    if (digits == m_lineNumberDigits) {
        return;
    }
    m_lineNumberDigits = digits;
    const QByteArray sample(digits, '9');
    const long width = SendScintilla(SCI_TEXTWIDTH, static_cast<std::uintptr_t>(STYLE_LINENUMBER),
                                     sample.constData());
    setMarginWidth(kLineNumberMargin, static_cast<int>(width) + kLineNumberPadding);
}

void ScintillaTextView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QsciScintilla::dragEnterEvent(event);
}

} // namespace qn
