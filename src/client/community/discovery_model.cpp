/*
 * Drives a server search that waits for typing to pause, and joins or opens a chosen server. A
 * query change restarts the timer, whose timeout starts a search coroutine that publishes its
 * answer through resultsChanged. m_attempt numbers the searches: a coroutine remembers its number
 * and drops its answer if the counter has moved on meanwhile. Joining runs in a second coroutine
 * that shares the error text and the signal with the search.
 */
#include "community/discovery_model.h"

#include "i18n/translate.h"
#include "state/app_store.h"
#include "state/detach.h"

namespace vemra::client {

DiscoveryModel::DiscoveryModel(QObject* parent)
    : QObject(parent)
{
    // One timeout per start: each query change restarts the wait, so a burst of typing ends in a
    // single search.
    m_delay.setSingleShot(true);
    m_delay.setInterval(searchDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &DiscoveryModel::search);
}

void DiscoveryModel::setActions(ServerActions* actions)
{
    if (m_actions == actions)
        return;
    // Setting the actions does not search by itself; the first search comes from a query change or
    // reset().
    m_actions = actions;
    Q_EMIT actionsChanged();
}

void DiscoveryModel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    // `due` reads the timer directly, so the timer must stop before search() signals, or an empty
    // query would still look due.
    m_delay.stop();
    ++m_attempt; // an answer on its way is for an older query
    if (m_query.trimmed().isEmpty()) {
        search();
    } else {
        // Started before the signal, so that handlers already read `due` as true.
        m_delay.start();
        Q_EMIT resultsChanged();
    }
}

void DiscoveryModel::reset()
{
    // Cleared directly, because setQuery returns early on a query that is already empty and no
    // search would run.
    m_query.clear();
    Q_EMIT queryChanged();
    m_delay.stop();
    m_joining.clear();
    search();
}

void DiscoveryModel::search()
{
    if (!m_actions)
        return;
    m_searching = true;
    m_error.clear();
    Q_EMIT resultsChanged();
    // The increment comes first, so the coroutine receives the new number and any search still
    // running becomes outdated.
    detach(runSearch(++m_attempt, m_query.trimmed()));
}

QCoro::Task<void> DiscoveryModel::runSearch(quint64 attempt, QString text)
{
    // The model may be destroyed during the wait. The guard is therefore tested before m_attempt
    // or any other member is read.
    QPointer<DiscoveryModel> self(this);
    const auto [found, error] = co_await m_actions->discoverServers(text);
    if (!self || attempt != m_attempt)
        co_return;
    m_searching = false;
    // Old results go even when the search failed, so an error does not stand beside the answer to
    // another query.
    m_results.clear();
    if (!found) {
        m_error = error.isEmpty() ? QStringLiteral("Не удалось загрузить серверы") : error;
    } else {
        for (const DiscoveredServer& s : *found) {
            m_results.append(QVariantMap { { QStringLiteral("serverId"), s.id }, { QStringLiteral("name"), s.name },
                { QStringLiteral("icon"), s.icon }, { QStringLiteral("badge"), s.badge },
                { QStringLiteral("description"), s.description }, { QStringLiteral("memberCount"), s.memberCount },
                { QStringLiteral("joined"), s.joined } });
        }
    }
    Q_EMIT resultsChanged();
}

void DiscoveryModel::join(const QString& serverId)
{
    // While one join is pending, further calls are ignored.
    if (!m_actions || !m_joining.isEmpty())
        return;
    m_joining = serverId;
    m_error.clear();
    Q_EMIT resultsChanged();
    detach(runJoin(serverId));
}

QCoro::Task<void> DiscoveryModel::runJoin(QString serverId)
{
    QPointer<DiscoveryModel> self(this);
    // The actions are used again after the wait, so they need a guard of their own.
    QPointer<ServerActions> actions(m_actions);
    const ActionOutcome outcome = co_await actions->joinServer(serverId);
    if (!self || !actions)
        co_return;
    m_joining.clear();
    if (!outcome.ok) {
        m_error = outcome.error.isEmpty() ? QStringLiteral("Не удалось вступить на сервер") : outcome.error;
        Q_EMIT resultsChanged();
        co_return;
    }
    for (QVariant& entry : m_results) {
        // toMap() returns a copy, so the edited map has to be written back into the entry.
        QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("serverId")).toString() == serverId) {
            map.insert(QStringLiteral("joined"), true);
            entry = map;
        }
    }
    Q_EMIT resultsChanged();
    AppStore* store = actions->store();
    const ServerPtr server = findServer(store->state(), serverId);
    store->pushToast(i18n::translatePhrase(store->state().language, QStringLiteral("Вы вступили на сервер"))
            + QStringLiteral(" «") + (server ? server->name : QString()) + QStringLiteral("»"),
        QStringLiteral("success"));
    // Emitted last, so nothing here touches the model after a handler has closed the dialog.
    Q_EMIT opened();
}

void DiscoveryModel::openJoined(const QString& serverId)
{
    if (!m_actions)
        return;
    m_actions->store()->setActiveServer(serverId);
    Q_EMIT opened();
}

} // namespace vemra::client
