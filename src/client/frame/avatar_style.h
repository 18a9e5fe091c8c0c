#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

// How a person's or a server's picture is drawn everywhere: the table of avatar frames (in the
// order the frame chooser lists them), the sizes that follow from the avatar's size, the initials
// shown without a picture and the colour of the presence dot.
namespace vemra::client {

struct AvatarFrame {
    QString id; // `avatarFrame` of a user; empty for "no frame"
    QString name; // shown in the frame chooser
    int fromDegrees = 0; // where the conic gradient starts, clockwise from twelve o'clock
    QList<QColor> stops; // evenly spaced, clockwise
    bool turns = false; // one linear full turn every avatarFrameTurnMs, without end
};

inline constexpr int avatarFrameTurnMs = 4000;

// All frames, the frameless entry first.
const QList<AvatarFrame>& avatarFrames();

// The frame drawn for an id: null for the empty id and for ids this client does not know, both of
// which draw the bare picture.
const AvatarFrame* findAvatarFrame(QStringView id);

enum class AvatarShape { Circle, RoundedSquare };

struct AvatarGeometry {
    int ring = 0; // frame thickness; 0 without a frame
    int outer = 0; // width and height of the whole view: size + 2 * ring
    double radius = 0; // corner radius of the picture
    int initialsPixelSize = 0;
    int dotDiameter = 0;
    int dotBorder = 0;
    int dotInset = 0; // from the lower right corner of the picture
    bool operator==(const AvatarGeometry&) const = default;
};

AvatarGeometry avatarGeometry(int size, bool framed, AvatarShape shape = AvatarShape::Circle);

// The first two characters of the name in upper case, "?" for an empty name.
QString avatarInitials(const QString& name);

// Red for "dnd", grey for "offline", green for any other presence value.
QColor presenceDotColor(QStringView presence);

// The colours of generated avatars, each dark enough under white initials.
const QList<QColor>& generatedAvatarPalette();
// The colour a picture-less person or server is drawn on, chosen by the same seed as the generated
// avatar (the name, "Unknown" when empty), the same on every machine and every run.
QColor generatedAvatarColor(QStringView seed);

} // namespace vemra::client
