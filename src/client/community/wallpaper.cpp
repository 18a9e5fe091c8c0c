/*
 * Converts a server's pattern between its stored text and a list of emoji, applies the editor's
 * clicks and presets to it, and scatters glyphs for drawing. Editing functions parse the old text,
 * change the list and return new text, keeping no state between calls. The layout follows from the
 * id, the emoji and the count alone, so changing a constant or the order of the random draws would
 * move the glyphs of existing servers.
 */
#include "community/wallpaper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

namespace vemra::client {

namespace {

// Splits at single spaces and keeps empty parts, so a doubled space in a list would add an empty
// emoji.
QStringList words(const QString& text)
{
    return text.split(QLatin1Char(' '));
}

const QStringList& emptyPatternSet()
{
    static const QStringList set { QStringLiteral("⚡"), QStringLiteral("🎮"), QStringLiteral("💜") };
    return set;
}

// mulberry32: each step a number in [0, 1).
class Mulberry32 {
public:
    explicit Mulberry32(quint32 seed)
        : m_state(seed)
    { }
    double next()
    {
        // The unsigned 32-bit sums and products are meant to wrap; dividing by 2^32 at the end
        // keeps the result below 1.
        m_state += 1831565813u;
        quint32 t = m_state;
        t = (t ^ (t >> 15)) * (t | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        return double(t ^ (t >> 14)) / 4294967296.0;
    }

private:
    quint32 m_state;
};

} // namespace

QStringList parseWallpaper(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonArray emojis = doc.object().value(QLatin1String("emojis")).toArray();
    QStringList out;
    for (const QJsonValue& value : emojis) {
        if (out.size() == wallpaperMaxEmojis)
            break;
        // An element that is not a string is converted, so the number 5 becomes "5".
        out << (value.isString() ? value.toString() : value.toVariant().toString());
    }
    return out;
}

QString wallpaperText(const QStringList& emojis)
{
    if (emojis.isEmpty())
        return {};
    QJsonArray list;
    for (const QString& emoji : emojis.mid(0, wallpaperMaxEmojis))
        list.append(emoji);
    return QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("emojis"), list } }).toJson(QJsonDocument::Compact));
}

QStringList editorEmojis(const QString& wallpaper)
{
    const QStringList set = parseWallpaper(wallpaper);
    return set.isEmpty() ? emptyPatternSet() : set;
}

QString toggleWallpaperEmoji(const QString& wallpaper, const QString& emoji)
{
    QStringList set = editorEmojis(wallpaper);
    if (set.contains(emoji)) {
        set.removeAll(emoji);
    } else {
        // Makes room by dropping the oldest: ⚡ 🎮 💜 🔥 plus ⭐ gives 🎮 💜 🔥 ⭐. One emoji goes for the
        // one added, so a stored set of five or six keeps its size.
        if (set.size() >= wallpaperEditorMaxEmojis)
            set.removeFirst();
        set << emoji;
    }
    return wallpaperText(set);
}

const std::vector<WallpaperPreset>& wallpaperPresets()
{
    static const std::vector<WallpaperPreset> presets {
        { QStringLiteral("Космос"), words(QStringLiteral("🪐 ⭐ 🌙 🚀 🌠")) },
        { QStringLiteral("Игра"), words(QStringLiteral("🎲 🏆 🔥 💎 🎯")) },
        { QStringLiteral("Кибер"), words(QStringLiteral("⚡ 🎮 🎧 💜 🔊")) },
        { QStringLiteral("Океан"), words(QStringLiteral("🌊 🐚 🐳 🧜 🫧")) },
        { QStringLiteral("Уют"), words(QStringLiteral("🍵 📚 🕯️ 🎵 🧸")) },
    };
    return presets;
}

const QStringList& wallpaperPalette()
{
    static const QStringList palette
        = words(QStringLiteral("😀 😂 🥳 😎 🤖 👾 🎮 🎧 ⚡ 🔥 💜 💎 ⭐ 🌙 🪐 🚀 🎯 🏆 🎲 🎵 🎸 🍕 ☕ 🍵 "
                               "🌊 "
                               "🌴 🌈 ✨ 🎁 🔮 🛡️ ⚔️ 🧊 🎨 📷 💬 🗣️ ❤️ 🫶"));
    return palette;
}

QString presetWallpaper(const WallpaperPreset& preset)
{
    return wallpaperText(preset.emojis.mid(0, wallpaperEditorMaxEmojis));
}

bool wallpaperIsPreset(const QString& wallpaper, const WallpaperPreset& preset)
{
    // The comparison is by order too: the same four emoji in another order do not count as the
    // preset.
    return parseWallpaper(wallpaper) == preset.emojis.mid(0, wallpaperEditorMaxEmojis);
}

quint32 wallpaperSeed(const QString& serverId)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : serverId) {
        // Hashes whole UTF-16 units rather than bytes; an empty id gives the starting constant.
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash;
}

std::vector<WallpaperGlyph> wallpaperLayout(const QString& serverId, const QStringList& emojis, int count)
{
    std::vector<WallpaperGlyph> glyphs;
    if (emojis.isEmpty())
        return glyphs;
    Mulberry32 random(wallpaperSeed(serverId));
    // The count must not be negative, as the cast would turn it into a huge size.
    glyphs.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        WallpaperGlyph glyph;
        // Five draws per glyph, in this order. A smaller count gives the beginning of a longer
        // layout, so 18 glyphs match the first 18 of 26. Sizes run from 13 to below 39, rotations
        // from -30 to below 30.
        glyph.leftPercent = random.next() * 100;
        glyph.topPercent = random.next() * 100;
        glyph.sizePx = 13 + random.next() * 26;
        glyph.rotationDeg = (random.next() - 0.5) * 60;
        glyph.opacity = 0.22 + random.next() * 0.28;
        // Emoji take turns: with three emoji and 26 glyphs the first two appear nine times and the
        // third eight.
        glyph.emoji = emojis.at(k % emojis.size());
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

} // namespace vemra::client
