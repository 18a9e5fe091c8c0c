// Prepares a data folder in which the client starts signed in with a full message cache: the
// session token (in the owner-only file) and a stored state holding the user, their servers, the
// open channel and 1000 cached messages in it.
//
// Usage: vemra_bench_seed DATA_DIR TOKEN USER_JSON SERVERS_JSON
// (USER_JSON: the service's user object; SERVERS_JSON: the service's answer to GET /api/servers.)

#include "net/token_store.h"
#include "state/app_store.h"
#include "state/key_value_storage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <cstdio>

using namespace vemra::client;

namespace {

QJsonObject objectOf(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QCoro::Task<void> writeToken(net::TokenStore& tokens, QString token, bool* done)
{
    co_await tokens.writeToken(token);
    *done = true;
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DATA_DIR TOKEN USER_JSON SERVERS_JSON\n", argv[0]);
        return 2;
    }
    const QString dataDir = QString::fromLocal8Bit(argv[1]);
    const QJsonObject user = objectOf(argv[3]);
    const QJsonArray serverList = objectOf(argv[4]).value(QStringLiteral("servers")).toArray();
    if (user.isEmpty() || serverList.isEmpty()) {
        std::fprintf(stderr, "a user object and at least one server are needed\n");
        return 2;
    }

    std::vector<ServerPtr> servers;
    for (const QJsonValue& s : serverList)
        servers.push_back(std::make_shared<const ServerRecord>(ServerRecord::fromWire(s.toObject())));
    const ServerPtr first = servers.front();
    QString roomId;
    for (const ChannelRecord& c : *first->channels) {
        if (c.type == QStringLiteral("text")) {
            roomId = c.id;
            break;
        }
    }

    {
        SqliteKeyValueStorage storage(dataDir);
        AppStore store(&storage);
        store.setCurrentUser(CurrentUser::fromWire(user));
        AppState state = store.state();
        state.servers = makeList(std::move(servers));
        state.activeServerId = first->id;
        state.activeRoom = roomId;
        std::vector<MessagePtr> messages;
        // Three days of history, so that day separators are part of the list.
        const qint64 span = 3LL * 24 * 3600 * 1000;
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - span;
        for (int i = 0; i < 1000; ++i) {
            auto m = std::make_shared<MessageRecord>();
            const bool mine = i % 3 == 0;
            m->id = QStringLiteral("cached-%1").arg(i);
            m->userId = mine ? CurrentUser::fromWire(user).id : QStringLiteral("someone-%1").arg(i % 4);
            m->name = mine ? CurrentUser::fromWire(user).name : QStringLiteral("Участник %1").arg(i % 4);
            m->isSelf = mine;
            m->text = i % 7 == 0
                ? QStringLiteral("Длинное сообщение номер %1, в котором достаточно слов, чтобы оно переносилось на "
                                 "вторую строку пузыря и проверяло вёрстку с переносами")
                      .arg(i)
                : QStringLiteral("Сообщение %1").arg(i);
            m->timestamp = start + qint64(i) * (span / 1000);
            m->channelId = roomId;
            messages.push_back(std::move(m));
        }
        state.messages = makeList(std::move(messages));
        store.apply(std::move(state));
        store.flush();
    }

    net::TokenStore tokens(nullptr, dataDir);
    bool done = false;
    auto task = writeToken(tokens, QString::fromLocal8Bit(argv[2]), &done);
    if (done) // the file alone answers at once
        return 0;
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
