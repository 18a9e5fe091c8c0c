/*
 * Mirrors one person's voice settings from the session and its store into three cached values for
 * the menu. Changes of session, person, store or muted users all lead to reread(), which works the
 * three out together and emits changed() at most once. The commands go the other way, to the
 * session, and leave the cache alone until the next reread().
 */
#include "voice/voice_user_controls.h"

#include "state/app_store.h"

#include <algorithm>
#include <cmath>

namespace vemra::client::voice {

bool sharesVoiceRoom(const AppState& state, const QString& userId)
{
    // The user's own id answers false even when the room's list holds it.
    if (!state.voiceConnection || userId.isEmpty() || (state.currentUser && state.currentUser->id == userId))
        return false;
    return std::any_of(state.usersInRoom->begin(), state.usersInRoom->end(),
        [&userId](const VoiceUser& user) { return user.id == userId; });
}

int volumePercent(const AppState& state, const QString& userId)
{
    // Rounded rather than cut, because 0.29 * 100 comes out just below 29 as a double and a plain
    // cast would give 28.
    return static_cast<int>(std::lround(state.userVolumes->value(userId, 1.0) * 100));
}

VoiceUserControls::VoiceUserControls(QObject* parent)
    : QObject(parent)
{ }

void VoiceUserControls::setSession(VoiceSession* session)
{
    if (session == m_session)
        return;
    // Otherwise the old session would go on triggering rereads. On the first call both handles are
    // empty and disconnect() just returns false.
    disconnect(m_storeWatch);
    disconnect(m_muteWatch);
    m_session = session;
    if (session) {
        m_storeWatch
            = connect(session->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  // These are the fields that sharesVoiceRoom() and volumePercent() read; a new
                  // input to either must be added here, or the menu goes stale.
                  if (old.voiceConnection != now.voiceConnection || old.usersInRoom != now.usersInRoom
                      || old.userVolumes != now.userVolumes || old.currentUser != now.currentUser)
                      reread();
              });
        m_muteWatch = connect(session, &VoiceSession::mutedUsersChanged, this, &VoiceUserControls::reread);
    }
    reread();
    Q_EMIT sessionChanged();
}

void VoiceUserControls::setUserId(const QString& userId)
{
    if (userId == m_userId)
        return;
    m_userId = userId;
    reread();
    Q_EMIT userIdChanged();
}

void VoiceUserControls::reread()
{
    bool offered = false;
    bool muted = false;
    int volume = 100;
    if (m_session) {
        const AppState& state = m_session->store()->state();
        offered = sharesVoiceRoom(state, m_userId);
        muted = m_session->mutedUsers().value(m_userId);
        volume = volumePercent(state, m_userId);
    }
    if (offered == m_offered && muted == m_muted && volume == m_volume)
        return;
    m_offered = offered;
    m_muted = muted;
    m_volume = volume;
    Q_EMIT changed();
}

void VoiceUserControls::toggleMute()
{
    if (m_session && m_offered)
        m_session->toggleUserMute(m_userId);
}

void VoiceUserControls::setVolume(int percent)
{
    // The session takes a factor: 200 is held to 150 and passed as 1.5, and -5 becomes 0.
    if (m_session && m_offered)
        m_session->setUserVolume(m_userId, std::clamp(percent, 0, maxVolume) / 100.0);
}

} // namespace vemra::client::voice
