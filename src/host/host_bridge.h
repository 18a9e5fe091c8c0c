#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace vemra::host {

// The answer of a host command: a JSON result, or an error text when the command was refused
// (unknown name, missing or mistyped argument) or failed as its rules say.
struct HostReply {
    QJsonValue value;
    QString error;
    bool ok() const { return error.isNull(); }
    static HostReply result(QJsonValue v = QJsonValue::Null) { return { std::move(v), QString() }; }
    static HostReply failure(QString e) { return { QJsonValue::Null, std::move(e) }; }
};

enum class ArgType { Text, Boolean, TextList };

struct ArgSpec {
    QString name;
    ArgType type;
};

// The one channel between the desktop host and the client: named commands with typed,
// named arguments, and named events delivered to every listener.
//
// Arguments are checked against the command's declared list before its handler runs, so a
// handler may read them without checking. Events may be emitted from any thread; listeners
// always run on the bridge's thread.
class HostBridge : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HostReply(const QJsonObject& args)>;
    using Listener = std::function<void(const QJsonValue& payload)>;
    using ListenerId = quint64;

    explicit HostBridge(QObject* parent = nullptr);

    void addCommand(const QString& name, std::vector<ArgSpec> args, Handler handler);
    bool hasCommand(const QString& name) const { return m_commands.contains(name); }

    HostReply invoke(const QString& name, const QJsonObject& args) const;

    ListenerId listen(const QString& event, Listener listener);
    void unlisten(ListenerId id);

    // Thread-safe: queued to the bridge's thread when called from another one.
    void emitEvent(const QString& event, const QJsonValue& payload = QJsonValue::Null);

Q_SIGNALS:
    // Mirrors every delivered event, for views and diagnostics.
    void eventEmitted(const QString& event, const QJsonValue& payload);

private:
    void deliver(const QString& event, const QJsonValue& payload);

    struct Command {
        std::vector<ArgSpec> args;
        Handler handler;
    };
    struct Registered {
        QString event;
        Listener listener;
    };
    QHash<QString, Command> m_commands;
    std::map<ListenerId, Registered> m_listeners;
    ListenerId m_nextId = 1;
};

} // namespace vemra::host
