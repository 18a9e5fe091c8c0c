#pragma once

#include "voice/capture.h"
#include "voice/media_room.h"

#include <QLibrary>
#include <QString>

namespace vemra::client::voice {

class VoiceEngine;

// Loads the media module from the program's folder at the first call for it, once: a failure is
// logged and remembered, and every later voice use then finds no media stack rather than retrying.
// The module stays loaded for the life of the process; the loader must outlive what it made.
class VoiceEngineLoader {
public:
    explicit VoiceEngineLoader(const QString& folder);

    VoiceEngine* engine();
    QString errorString() const { return m_error; }

    // For ClientConfig: factories that load the module when first called.
    AudioBackendFactory audioBackendFactory();
    MediaRoomMaker mediaRoomMaker();

private:
    QLibrary m_library;
    bool m_tried = false;
    VoiceEngine* m_engine = nullptr;
    QString m_error;
};

} // namespace vemra::client::voice
