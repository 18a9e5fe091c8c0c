#include "emoji_text.h"

namespace vemra::client {

namespace {

constexpr char32_t variationSelector = 0xFE0F;
constexpr char32_t joiner = 0x200D;
constexpr char32_t keycap = 0x20E3;

// Characters drawn as emoji on their own: the pictographic blocks, the symbol and dingbat blocks
// that hold the older emoji, and the few stray ones the emoji set uses.
bool isPictographic(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) // pictographs, emoticons, transport, flags' letters
        || (c >= 0x2600 && c <= 0x27BF) // symbols and dingbats (☕ ✅ ❤)
        || (c >= 0x2300 && c <= 0x23FF) // ⌚ ⌨ ⏰
        || (c >= 0x2B00 && c <= 0x2BFF) // ⬛ ⬜ ⭐ ⭕
        || c == 0x203C || c == 0x2049 || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// What continues a run once it started: the selectors, the joiner, the keycap, skin tones (in the
// pictographic block) and tag characters (subdivision flags).
bool continuesRun(char32_t c)
{
    return c == variationSelector || c == 0xFE0E || c == joiner || c == keycap || (c >= 0xE0020 && c <= 0xE007F);
}

template <class Visit> void forEachRun(const QString& text, Visit visit)
{
    // visit(begin, end, emoji) over consecutive runs covering the text.
    qsizetype runStart = 0;
    bool inEmoji = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar unit = text.at(i);
        char32_t code = unit.unicode();
        qsizetype width = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(unit, text.at(i + 1));
            width = 2;
        }
        // A digit, "#" or "*" followed by the selector or the keycap starts a keycap emoji.
        const bool keycapBase = ((code >= '0' && code <= '9') || code == '#' || code == '*') && i + 1 < text.size()
            && (text.at(i + 1).unicode() == variationSelector || text.at(i + 1).unicode() == keycap);
        const bool emoji = isPictographic(code) || keycapBase || (inEmoji && continuesRun(code));
        if (emoji != inEmoji) {
            if (i > runStart)
                visit(runStart, i, inEmoji);
            runStart = i;
            inEmoji = emoji;
        }
        i += width;
    }
    if (text.size() > runStart)
        visit(runStart, text.size(), inEmoji);
}

} // namespace

QString emojiFontFamily()
{
    return QStringLiteral("Noto Color Emoji");
}

bool containsEmoji(const QString& text)
{
    bool found = false;
    forEachRun(text, [&found](qsizetype, qsizetype, bool emoji) { found = found || emoji; });
    return found;
}

QString shapedEmoji(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() == variationSelector && i + 1 < text.size() && text.at(i + 1).unicode() == joiner)
            continue;
        out += text.at(i);
    }
    return out;
}

QString emojiHtml(const QString& text)
{
    QString html;
    forEachRun(text, [&](qsizetype begin, qsizetype end, bool emoji) {
        const QString piece = text.mid(begin, end - begin);
        if (emoji)
            html += QStringLiteral("<span style=\"font-family:'%1'\">%2</span>")
                        .arg(emojiFontFamily(), shapedEmoji(piece).toHtmlEscaped());
        else
            html += piece.toHtmlEscaped();
    });
    return html;
}

} // namespace vemra::client
