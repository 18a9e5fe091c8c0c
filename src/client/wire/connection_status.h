#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace vemra::client::wire {

class Gateway;

// What the main screen tells its user about the realtime connection, as `state`:
//   ""           nothing to tell: the connection is open, or nobody is signed in;
//   "connecting" a wanted connection has not opened for a moment (quick reopenings stay silent);
//   "offline"    an open connection was lost; it is being opened again;
//   "back"       it opened again after one of the two above, for a short while, then "".
class ConnectionStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
public:
    struct Timing {
        std::chrono::milliseconds connectingGrace { 1500 };
        std::chrono::milliseconds backShown { 3000 };
    };

    explicit ConnectionStatus(Gateway* gateway, QObject* parent = nullptr);

    void setTiming(Timing timing);
    QString state() const { return m_state; }

Q_SIGNALS:
    void stateChanged();

private:
    void setState(const QString& state);
    void onStarted();
    void onOpened();
    void onClosed();
    void onStopped();

    QString m_state;
    QTimer m_grace;
    QTimer m_back;
};

} // namespace vemra::client::wire
