#pragma once

// The user menu's voice entries for one person: offered while the user sits in a voice room with
// that other person, they mute the person for the user alone and set how loud the person is
// heard (0 to 150 %), both through the voice session, which applies them to the playback.
//
// Set `session` from QML (`session: Client.voice`) and `userId` to the person.

#include "state/app_state.h"
#include "voice/voice_session.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vemra::client::voice {

// Whether the user is in a voice room that `userId`, someone else, is in too.
bool sharesVoiceRoom(const AppState& state, const QString& userId);
// The person's playback volume as a whole percentage (100 without an entry).
int volumePercent(const AppState& state, const QString& userId);

class VoiceUserControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::voice::VoiceSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(bool offered READ offered NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(int volume READ volume NOTIFY changed)
public:
    static constexpr int maxVolume = 150;

    explicit VoiceUserControls(QObject* parent = nullptr);

    VoiceSession* session() const { return m_session; }
    void setSession(VoiceSession* session);
    QString userId() const { return m_userId; }
    void setUserId(const QString& userId);

    bool offered() const { return m_offered; }
    bool muted() const { return m_muted; }
    int volume() const { return m_volume; }

    Q_INVOKABLE void toggleMute();
    // A percentage, kept within 0 to maxVolume.
    Q_INVOKABLE void setVolume(int percent);

Q_SIGNALS:
    void sessionChanged();
    void userIdChanged();
    void changed();

private:
    void reread();

    QPointer<VoiceSession> m_session;
    QString m_userId;
    QMetaObject::Connection m_storeWatch;
    QMetaObject::Connection m_muteWatch;
    bool m_offered = false;
    bool m_muted = false;
    int m_volume = 100;
};

} // namespace vemra::client::voice
