#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <functional>

namespace vemra::client::wire {

// The table from a realtime message's `type` to its handler. Each feature registers the messages it
// owns with on<Message>(handler): the message is parsed into its typed form (with the fallbacks)
// before the handler sees it. A message without a text `type`, or with a type nobody registered,
// is dropped. Registering a type twice replaces the first handler.
//
// It also holds the wall clock the handlers stamp what they apply with (replaceable for tests),
// and is the context their timers run in: they stop with it.
class GatewayDispatch : public QObject {
    Q_OBJECT
public:
    explicit GatewayDispatch(QObject* parent = nullptr);

    template <class Message> void on(std::function<void(const Message&)> handler)
    {
        m_table.insert(QString(Message::type),
            [handler = std::move(handler)](const QJsonObject& message) { handler(Message::fromJson(message)); });
    }

    // True when the message's type has a handler (which then ran).
    bool dispatch(const QJsonObject& message);
    QStringList handledTypes() const { return m_table.keys(); }

    // Wall-clock time in ms since the epoch.
    qint64 now() const { return m_clock(); }
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    QHash<QString, std::function<void(const QJsonObject&)>> m_table;
    std::function<qint64()> m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
};

} // namespace vemra::client::wire
