#pragma once

// A server's emoji background pattern: the stored text (empty, or the JSON text of an object with
// `emojis`, 1 to 6 emoji), the editor's rules, and the deterministic layout every client draws for
// the same server id (an FNV-1a seed of the id driving a mulberry32 generator).

#include <QString>
#include <QStringList>
#include <vector>

namespace vemra::client {

constexpr int wallpaperMaxEmojis = 6;
constexpr int wallpaperEditorMaxEmojis = 4;
constexpr int wallpaperChatGlyphs = 26;
constexpr int wallpaperPreviewGlyphs = 18;

// The pattern's emoji; empty for a text that does not parse, is not an object or has no non-empty
// `emojis` array. At most the first 6, each as text.
QStringList parseWallpaper(const QString& text);
// The stored text: empty for no emoji, else {"emojis": [at most 6]}.
QString wallpaperText(const QStringList& emojis);

// The editor's set: the pattern's emoji, or ⚡ 🎮 💜 while the pattern is empty.
QStringList editorEmojis(const QString& wallpaper);
// A click on an emoji of the palette: one of the set goes, another is appended (the first one
// dropped when the set already holds four). The result is the new stored text.
QString toggleWallpaperEmoji(const QString& wallpaper, const QString& emoji);

struct WallpaperPreset {
    QString name; // Russian; the view translates it
    QStringList emojis; // five; the preset sets the first four
};
const std::vector<WallpaperPreset>& wallpaperPresets();
const QStringList& wallpaperPalette();
// The stored text of a preset, and whether the pattern equals it.
QString presetWallpaper(const WallpaperPreset& preset);
bool wallpaperIsPreset(const QString& wallpaper, const WallpaperPreset& preset);

struct WallpaperGlyph {
    QString emoji;
    double leftPercent = 0;
    double topPercent = 0;
    double sizePx = 0;
    double rotationDeg = 0;
    double opacity = 0; // drawn, kept in the sequence; the chat view does not use it
    bool operator==(const WallpaperGlyph&) const = default;
};

quint32 wallpaperSeed(const QString& serverId);
// `count` glyphs for the server; nothing for no emoji.
std::vector<WallpaperGlyph> wallpaperLayout(const QString& serverId, const QStringList& emojis, int count);

} // namespace vemra::client
