#pragma once

// The views' way to emoji (emoji_text.h): a text of emoji alone takes `family` and shows
// `shaped(text)`; a mixed text shows `html(text)` as rich text.

#include "common/emoji_text.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vemra::client {

class EmojiFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    using QObject::QObject;

    QString family() const { return emojiFontFamily(); }
    Q_INVOKABLE QString shaped(const QString& text) const { return shapedEmoji(text); }
    Q_INVOKABLE QString html(const QString& text) const { return emojiHtml(text); }
};

} // namespace vemra::client
