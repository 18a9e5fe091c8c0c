/*
 * Keeps a table of named commands and a list of event listeners, and connects callers to both. A
 * command call is looked up, its arguments are checked in declared order, and the handler's reply
 * goes back unchanged; the first failed check ends the call with an error text. An event takes a
 * separate path: it moves to the bridge's thread if needed, then reaches the matching listeners
 * and finally the signal.
 */
#include "host_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcHostEvents, "vemra.host.events", QtWarningMsg)

namespace vemra::host {

namespace {

bool hasType(const QJsonValue& v, ArgType type)
{
    switch (type) {
    case ArgType::Text:
        return v.isString();
    case ArgType::Boolean:
        return v.isBool();
    case ArgType::TextList: {
        if (!v.isArray())
            return false;
        const QJsonArray items = v.toArray();
        // An empty list passes, because all_of holds when there is nothing to test.
        return std::all_of(items.begin(), items.end(), [](const QJsonValue& i) { return i.isString(); });
    }
    }
    return false;
}

QString typeName(ArgType type)
{
    switch (type) {
    case ArgType::Text:
        return QStringLiteral("a string");
    case ArgType::Boolean:
        return QStringLiteral("a boolean");
    case ArgType::TextList:
        return QStringLiteral("a list of strings");
    }
    return QString();
}

} // namespace

HostBridge::HostBridge(QObject* parent)
    : QObject(parent)
{ }

void HostBridge::addCommand(const QString& name, std::vector<ArgSpec> args, Handler handler)
{
    // Adding a name a second time replaces the earlier command.
    m_commands.insert(name, Command { std::move(args), std::move(handler) });
}

HostReply HostBridge::invoke(const QString& name, const QJsonObject& args) const
{
    const auto it = m_commands.constFind(name);
    if (it == m_commands.constEnd())
        return HostReply::failure(QStringLiteral("command %1 not found").arg(name));
    // Only declared arguments are checked; extra keys reach the handler as they came. An explicit
    // null counts as missing.
    for (const ArgSpec& arg : it->args) {
        const auto value = args.constFind(arg.name);
        if (value == args.constEnd() || value->isNull() || value->isUndefined())
            return HostReply::failure(
                QStringLiteral("invalid args for command %1: missing required key %2").arg(name, arg.name));
        if (!hasType(*value, arg.type))
            return HostReply::failure(
                QStringLiteral("invalid args for command %1: %2 must be %3").arg(name, arg.name, typeName(arg.type)));
    }
    return it->handler(args);
}

HostBridge::ListenerId HostBridge::listen(const QString& event, Listener listener)
{
    // Ids only grow and the map is sorted by id, so listeners run in the order they registered.
    const ListenerId id = m_nextId++;
    m_listeners.emplace(id, Registered { event, std::move(listener) });
    return id;
}

void HostBridge::unlisten(ListenerId id)
{
    m_listeners.erase(id);
}

void HostBridge::emitEvent(const QString& event, const QJsonValue& payload)
{
    // On the bridge's own thread delivery is immediate, so listeners have finished when this
    // returns. From another thread the lambda holds its own copies of event and payload, since the
    // caller's may be gone by then.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, event, payload] { deliver(event, payload); }, Qt::QueuedConnection);
        return;
    }
    deliver(event, payload);
}

void HostBridge::deliver(const QString& event, const QJsonValue& payload)
{
    qCDebug(lcHostEvents).noquote() << "event" << event
                                    << QJsonDocument(QJsonArray { payload }).toJson(QJsonDocument::Compact);
    // Copy the matching listeners first: one of them may listen or unlisten while it runs.
    std::vector<Listener> targets;
    // Because of the copy, a listener removed during delivery still gets this event, and one added
    // during it waits for the next.
    for (const auto& [id, registered] : m_listeners)
        if (registered.event == event)
            targets.push_back(registered.listener);
    for (const Listener& listener : targets)
        listener(payload);
    Q_EMIT eventEmitted(event, payload);
}

} // namespace vemra::host
