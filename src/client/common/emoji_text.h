#pragma once

// Emoji in shown texts. A text font may hold its own outline glyphs for some emoji (a monochrome
// ❤ or 😀), and the toolkit takes a glyph from the text's own font before any fallback, so every
// text that may hold emoji draws its emoji runs in the colour emoji font explicitly: plain texts
// of emoji alone with that family, mixed texts as rich text with each run in a span of it.
//
// The toolkit's shaper does not join a zero-width-joiner sequence whose parts carry the emoji
// presentation selector (U+FE0F before U+200D: "❤️‍🔥" would draw as ❤️ and 🔥), so shown texts
// drop that selector; the run is drawn in the emoji font anyway.

#include <QString>

namespace vemra::client {

// The colour emoji font every emoji is drawn with.
QString emojiFontFamily();

// Whether the text holds at least one emoji.
bool containsEmoji(const QString& text);

// The text as it is drawn: U+FE0F dropped where a U+200D follows it.
QString shapedEmoji(const QString& text);

// The plain text escaped for rich text, each emoji run shaped and wrapped in a span of the emoji
// font. Text without emoji comes back only escaped.
QString emojiHtml(const QString& text);

} // namespace vemra::client
