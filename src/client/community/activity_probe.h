#pragma once

// The own game activity: the title of the known game in the foreground, asked of the desktop host.
//
// ActivityProbe runs while a user is signed in inside the host: one lookup as soon as someone is
// signed in, then one per interval; signing out stops it. An answer that differs from the stored
// activity becomes the activity (an empty one clears it), except in the invisible mode ("offline"),
// where the activity is left as it was. Outside the host (null bridge) it never runs.

#include "common/host_api.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace vemra::client {

struct AppState;
class AppStore;
class CommunityActions;

// The title of the known game whose process is `processName` (any case, with or without ".exe"),
// or empty.
QString gameTitleForProcess(const QString& processName);

// Asks the host which program is in the foreground and looks its title up. Empty outside the host,
// when the command fails or answers nothing, and for programs that are no known game.
QString foregroundGameTitle(const HostApi& host);

class ActivityProbe : public QObject {
    Q_OBJECT
public:
    // `store` and `community` must outlive the probe; `host` may be null.
    ActivityProbe(AppStore* store, CommunityActions* community, HostApi host, QObject* parent = nullptr);

    void setInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }
    // Starts following the sign-in state; a second call does nothing.
    void start();
    bool running() const { return m_timer.isActive(); }

private:
    void follow(const AppState& old, const AppState& now);
    void probe();

    AppStore* m_store;
    CommunityActions* m_community;
    HostApi m_host;
    QTimer m_timer;
    bool m_started = false;
};

} // namespace vemra::client
