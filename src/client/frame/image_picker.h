#pragma once

#include "image_prepare.h"

#include <QObject>
#include <QUrl>

namespace vemra::client {

// `pickImage` without the dialog: asking for a picture announces fileWanted with the filter the
// picker is limited to; the view that owns the file dialog answers with fileChosen (an empty URL
// when the user chose nothing). The chosen file then goes through the image preparation, and the
// answer is picked with the picture text or failed with the text to show.
class ImagePicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
    Q_PROPERTY(QStringList mimeTypes READ mimeTypes CONSTANT)
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
public:
    explicit ImagePicker(QObject* parent = nullptr);

    QStringList nameFilters() const { return imageNameFilters(); }
    QStringList mimeTypes() const { return imageMimeTypes(); }
    bool waiting() const { return m_waiting; }

    Q_INVOKABLE void pickImage(int longestSide = avatarLongestSide);
    Q_INVOKABLE void fileChosen(const QUrl& file);

Q_SIGNALS:
    void fileWanted(const QStringList& nameFilters);
    void picked(const QString& picture);
    void failed(const QString& text);
    void waitingChanged();

private:
    void setWaiting(bool waiting);

    int m_longestSide = avatarLongestSide;
    bool m_waiting = false;
};

} // namespace vemra::client
