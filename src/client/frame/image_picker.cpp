#include "image_picker.h"

namespace vemra::client {

ImagePicker::ImagePicker(QObject* parent)
    : QObject(parent)
{ }

void ImagePicker::pickImage(int longestSide)
{
    m_longestSide = longestSide > 0 ? longestSide : avatarLongestSide;
    setWaiting(true);
    Q_EMIT fileWanted(nameFilters());
}

void ImagePicker::fileChosen(const QUrl& file)
{
    // An answer nobody asked for (a stray dialog) is dropped rather than uploaded.
    if (!m_waiting)
        return;
    setWaiting(false);
    if (file.isEmpty()) {
        Q_EMIT failed(noFileChosenText());
        return;
    }
    // Only local files: a dialog never gives anything else, and a remote address would mean
    // fetching from wherever the caller pointed.
    if (!file.isLocalFile()) {
        Q_EMIT failed(imageReadFailedText());
        return;
    }
    const ImageResult result = prepareImage(file.toLocalFile(), m_longestSide);
    if (result.ok())
        Q_EMIT picked(result.picture);
    else
        Q_EMIT failed(result.error);
}

void ImagePicker::setWaiting(bool waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    Q_EMIT waitingChanged();
}

} // namespace vemra::client
