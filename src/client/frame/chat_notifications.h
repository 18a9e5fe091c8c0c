#pragma once

#include "common/host_api.h"
#include "messages/notify_decision.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>

namespace vemra::client {

class AppStore;
class CommunityActions;
class MessageActions;

// Desktop notifications for chat messages, through the desktop host: the window's out-of-view test
// (hidden to the tray, not shown, minimised or without the focus), the notification itself with its
// title cut to 60 characters and its body to 140, and what a click on one does: the window comes
// up and, for a room, the room opens and is marked read — a server room the list does not know yet
// is looked for after one refresh of the servers and, failing that, after a pause and a second one.
// Outside the desktop host it does nothing and the window counts as in view.
class ChatNotifications final : public QObject, public Notifier, public WindowView {
    Q_OBJECT
public:
    static constexpr int kTitleMax = 60;
    static constexpr int kBodyMax = 140;

    ChatNotifications(HostApi host, AppStore* store, CommunityActions* community, MessageActions* messages,
        QObject* parent = nullptr);
    ~ChatNotifications() override;

    void setSecondRefreshPause(std::chrono::milliseconds pause) { m_secondRefreshPause = pause; }

    // Starts following the window's hide and show and the notification clicks (once, at boot).
    void start();

    void notify(const QString& title, const QString& body, const QString& roomId, const QString& avatar) override;
    bool outOfView() const override;

    QCoro::Task<void> openClicked(QString roomId);

private:
    bool knowsRoom(const QString& roomId) const;

    HostApi m_host;
    AppStore* m_store;
    CommunityActions* m_community;
    MessageActions* m_messages;
    std::chrono::milliseconds m_secondRefreshPause { 600 };
    bool m_windowHidden = false;
    QList<quint64> m_listeners;
};

} // namespace vemra::client
