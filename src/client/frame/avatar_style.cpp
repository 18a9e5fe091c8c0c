/*
 * Holds the fixed tables and pure calculations behind an avatar's look: frames, pixel sizes,
 * initials, dot colour and fallback colour. The tables are built on first use and never change, so
 * results depend on the arguments alone.
 */
#include "avatar_style.h"

#include <algorithm>
#include <cmath>

namespace vemra::client {

namespace {

// Sizes are rounded the way the rest of the client rounds pixel values: halves go up.
int roundPx(double v)
{
    // 2.4 gives 2 and 2.5 gives 3.
    return static_cast<int>(std::floor(v + 0.5));
}

AvatarFrame frame(const char* id, const char16_t* name, int from, std::initializer_list<const char*> stops, bool turns)
{
    AvatarFrame f;
    f.id = QLatin1String(id);
    f.name = QString::fromUtf16(name);
    f.fromDegrees = from;
    for (const char* s : stops)
        f.stops.append(QColor(QLatin1String(s)));
    f.turns = turns;
    return f;
}

} // namespace

const QList<AvatarFrame>& avatarFrames()
{
    // Each coloured frame ends on the colour it starts with, so the closed sweep shows no seam.
    // Keep that when adding one.
    static const QList<AvatarFrame> frames {
        frame("", u"Без рамки", 0, {}, false),
        frame("gold", u"Золото", 180, { "#8a6d1f", "#ffd700", "#fff3b0", "#ffd700", "#8a6d1f" }, false),
        frame("silver", u"Серебро", 180, { "#6b7280", "#e5e7eb", "#ffffff", "#e5e7eb", "#6b7280" }, false),
        frame("emerald", u"Изумруд", 180, { "#065f46", "#10b981", "#a7f3d0", "#10b981", "#065f46" }, false),
        frame("ice", u"Лёд", 180, { "#1e3a8a", "#60a5fa", "#e0f2fe", "#60a5fa", "#1e3a8a" }, false),
        frame("rainbow", u"Радуга", 0, { "#ef4444", "#f97316", "#eab308", "#22c55e", "#3b82f6", "#8b5cf6", "#ef4444" },
            true),
        frame("royal", u"Королевская", 180, { "#7c3aed", "#f59e0b", "#a855f7", "#f59e0b", "#7c3aed" }, false),
        frame("neon", u"Неон", 0, { "#06b6d4", "#ec4899", "#facc15", "#06b6d4" }, true),
        frame("fire", u"Огонь", 180, { "#b91c1c", "#f97316", "#fde047", "#f97316", "#b91c1c" }, false),
        frame("prism", u"Призма", 0, { "#f43f5e", "#fbbf24", "#34d399", "#38bdf8", "#c084fc", "#f43f5e" }, true),
    };
    return frames;
}

const AvatarFrame* findAvatarFrame(QStringView id)
{
    if (id.isEmpty())
        return nullptr;
    const auto& frames = avatarFrames();
    const auto it = std::find_if(frames.begin(), frames.end(), [id](const AvatarFrame& f) { return f.id == id; });
    // Points into the static table, so the pointer stays valid and the caller must not delete it.
    return it == frames.end() ? nullptr : &*it;
}

// The minimums keep small avatars readable. A framed circle of 80 gets ring 6, outer 92 and radius
// 40. At 32 the dot is 10 wide with a border of 2 on each side, which leaves the 6 pixels of
// colour.
AvatarGeometry avatarGeometry(int size, bool framed, AvatarShape shape)
{
    size = std::max(0, size);
    AvatarGeometry g;
    if (framed)
        g.ring = std::max(2, roundPx(size * (size <= 24 ? 0.1 : 0.075)));
    g.outer = size + 2 * g.ring;
    // A rounded square of 100 gets 18; one of 32 computes 6 and is raised to 8.
    g.radius = shape == AvatarShape::Circle ? size / 2.0 : std::max(8, roundPx(size * 0.18));
    g.initialsPixelSize = std::max(9, roundPx(size * 0.34));
    // Large enough that the colour inside the border reads at list sizes (6 pixels at 32).
    g.dotDiameter = std::max(10, roundPx(size * 0.32));
    g.dotBorder = std::max(2, roundPx(size * 0.05));
    g.dotInset = std::max(0, roundPx(size * 0.02));
    return g;
}

QString avatarInitials(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Two characters, not two UTF-16 units: a name starting with an emoji keeps it whole.
    qsizetype end = 0;
    // A surrogate pair counts as one character and advances by two units; an unpaired surrogate
    // advances by one, so the loop stays within the name.
    for (int taken = 0; taken < 2 && end < name.size(); ++taken)
        end += (name.at(end).isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate()) ? 2 : 1;
    // "Anna Berg" gives "AN": the first two characters, not the first letter of each word.
    return name.left(end).toUpper();
}

QColor presenceDotColor(QStringView presence)
{
    if (presence == u"dnd")
        return QColor(0xef, 0x44, 0x44);
    if (presence == u"offline")
        return QColor(0x6b, 0x72, 0x80);
    return QColor(0x22, 0xc5, 0x5e);
}

const QList<QColor>& generatedAvatarPalette()
{
    // The order and number of entries are part of the colour choice: changing either gives
    // existing names other colours.
    static const QList<QColor> palette {
        QColor(0x4f, 0x46, 0xe5), // indigo
        QColor(0x02, 0x84, 0xc7), // sky
        QColor(0x05, 0x96, 0x69), // emerald
        QColor(0xd9, 0x77, 0x06), // amber
        QColor(0xdc, 0x26, 0x26), // red
        QColor(0x7c, 0x3a, 0xed), // violet
        QColor(0xdb, 0x27, 0x77), // pink
        QColor(0x0d, 0x94, 0x88), // teal
    };
    return palette;
}

QColor generatedAvatarColor(QStringView seed)
{
    if (seed.isEmpty())
        seed = u"Unknown";
    // FNV-1a over the UTF-16 units: unlike qHash it is not seeded per process.
    quint32 hash = 2166136261u;
    for (const QChar c : seed) {
        hash ^= c.unicode();
        // The product wraps at 32 bits, which is well defined for unsigned values and part of the
        // hash.
        hash *= 16777619u;
    }
    const auto& palette = generatedAvatarPalette();
    // The seed "a" hashes to 0xe40c292c; modulo 8 that is 4, the red entry.
    return palette.at(static_cast<qsizetype>(hash % static_cast<quint32>(palette.size())));
}

} // namespace vemra::client
