/*
 * Runs the message search and exposes its results as a list model. Changes to the query, scope or
 * active server end in restart(), which invalidates earlier work and starts the debounce timer;
 * when that fires, run() asks the service and publishes rows and phase. m_generation decides
 * whether an answer still counts. choose() turns a row back into navigation in the store.
 */
#include "views/dms/search_model.h"

#include "i18n/time_format.h"
#include "i18n/translate.h"
#include "net/api.h"
#include "state/app_store.h"
#include "views/dms/search_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QLoggingCategory>

namespace vemra::client::dms {

Q_LOGGING_CATEGORY(lcSearch, "vemra.client.search")

SearchModel::SearchModel(QObject* parent)
    : KeyedListModel(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(searchDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        // The inputs are read when the timer fires. Each change to them goes through restart(), so
        // they belong to the m_generation passed along.
        const AppState state = m_store ? m_store->state() : AppState {};
        const QString serverId = m_scope == QLatin1String("server") ? state.activeServerId : QString();
        run(m_generation, searchQueryToSend(m_query), serverId);
    });
}

SearchModel::~SearchModel() = default;

void SearchModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    Search search;
    if (client) {
        // The search function holds a plain pointer into the client and may only be called while
        // that client lives.
        net::Api* api = &client->api();
        search = [api](QString query, QString serverId) { return api->searchMessages(query, serverId); };
    }
    attach(client ? client->store() : nullptr, std::move(search));
    Q_EMIT clientChanged();
}

void SearchModel::attach(AppStore* store, Search search)
{
    QObject::disconnect(m_connection);
    m_store = store;
    m_search = std::move(search);
    if (store) {
        m_connection = connect(store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
            if (old.activeServerId != now.activeServerId)
                restart();
        });
    }
    // The scope is picked from the active server only here; a later server change restarts the
    // search but leaves the scope alone.
    const bool inServer = store && !store->state().activeServerId.isEmpty();
    const QString scope = inServer ? QStringLiteral("server") : QStringLiteral("dm");
    if (scope != m_scope) {
        m_scope = scope;
        Q_EMIT scopeChanged();
    }
    // Runs even when the scope stayed the same, because the store or the search function may be
    // new.
    restart();
}

void SearchModel::setScope(const QString& scope)
{
    // Any other string is ignored, so m_scope holds one of these two values.
    if (scope == m_scope || (scope != QLatin1String("server") && scope != QLatin1String("dm")))
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    restart();
}

void SearchModel::setQuery(const QString& query)
{
    // The raw text is compared, so going from "ab" to "ab " restarts the search although the same
    // trimmed query is sent.
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    restart();
}

void SearchModel::restart()
{
    // Whatever was pending belongs to the old inputs: a late answer finds another generation.
    ++m_generation;
    // Needed for the short case below: going from "ab" to "a" would otherwise let the old timer
    // fire and run() would replace "short" with "done".
    m_debounce.stop();
    if (searchQueryToSend(m_query).isEmpty()) {
        setRows({});
        setPhase(QStringLiteral("short"));
        return;
    }
    // The previous rows stay in place while searching; run() replaces them when the answer
    // arrives.
    setPhase(QStringLiteral("searching"));
    m_debounce.start();
}

QCoro::Task<void> SearchModel::run(quint64 generation, QString query, QString serverId)
{
    // Guards against destruction during the await; it is checked before m_generation, which is a
    // member.
    QPointer<SearchModel> self(this);
    std::vector<Row> rows;
    if (m_search) {
        // The local copy keeps the callable alive while suspended, even if attach() replaces
        // m_search.
        Search search = m_search;
        const net::ApiResult result = co_await search(query, serverId);
        if (!self || generation != m_generation)
            co_return;
        if (!result.ok()) {
            // A failure leaves `rows` empty and still ends in "done", so to the view it looks like
            // a search without matches; only the log tells them apart.
            qCInfo(lcSearch) << "search failed:" << result.error().message;
        } else {
            const QString language = m_store ? m_store->state().language : QString();
            const QJsonArray results = result.object().value(QLatin1String("results")).toArray();
            QSet<QString> seen;
            for (const QJsonValue& value : results) {
                const QJsonObject r = value.toObject();
                Row row;
                row.id = r.value(QLatin1String("id")).toString();
                // choose() scrolls by message id, so a result without one is dropped, and of two
                // with the same id the first is kept.
                if (row.id.isEmpty() || seen.contains(row.id))
                    continue;
                seen.insert(row.id);
                row.roomId = r.value(QLatin1String("room_id")).toString();
                row.name = r.value(QLatin1String("name")).toString();
                row.avatar = r.value(QLatin1String("avatar")).toString();
                row.badge = r.value(QLatin1String("badge")).toString();
                // Turns line breaks and runs of spaces into single spaces: "a\n\n  b" becomes "a
                // b".
                row.text = r.value(QLatin1String("text")).toString().simplified();
                row.timestamp = r.value(QLatin1String("timestamp")).toInteger();
                // Formatted once per search, so a later language change does not alter rows
                // already shown.
                row.time = i18n::formatSearchResultTime(language, QDateTime::fromMSecsSinceEpoch(row.timestamp));
                row.place = searchResultPlace(language, r.value(QLatin1String("server_name")).toString(),
                    r.value(QLatin1String("channel_name")).toString());
                rows.push_back(std::move(row));
            }
        }
    }
    // Rows go first, so whoever reacts to "done" already finds the new results.
    setRows(std::move(rows));
    setPhase(QStringLiteral("done"));
}

bool SearchModel::choose(int row)
{
    // The row number comes from QML and may be out of range, so it is checked before indexing.
    if (!m_store || row < 0 || row >= static_cast<int>(m_rows.size()))
        return false;
    const Row& chosen = m_rows[static_cast<std::size_t>(row)];
    // Copied because the store calls below can reach this model through the changed signal, and a
    // reference into m_rows should not have to survive that.
    const QString roomId = chosen.roomId;
    const QString messageId = chosen.id;
    const SearchTarget target = searchTarget(m_store->state(), roomId);
    switch (target.kind) {
    case SearchTarget::Dm:
        m_store->openDM(roomId);
        break;
    case SearchTarget::Channel:
        // If this switches servers, the changed handler calls restart() and the phase returns to
        // "searching".
        m_store->setActiveServer(target.serverId);
        m_store->setActiveRoom(roomId);
        break;
    case SearchTarget::Gone:
        m_store->pushToast(
            i18n::translatePhrase(m_store->state().language, QStringLiteral("Сервер больше недоступен")),
            QStringLiteral("error"));
        return false;
    }
    // Set only once a room was opened; the Gone case returns earlier and leaves no scroll request
    // behind.
    m_store->setPendingScrollTo(messageId);
    return true;
}

void SearchModel::setPhase(const QString& phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void SearchModel::setRows(std::vector<Row> rows)
{
    // roleData() is static, so a row can be read by role without a model index, both here and in
    // data().
    syncRows(m_rows, std::move(rows), &SearchModel::roleData);
}

int SearchModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant SearchModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid, foreign and out-of-range indexes before m_rows is accessed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return roleData(m_rows[static_cast<std::size_t>(index.row())], role);
}

QVariant SearchModel::roleData(const Row& row, int role)
{
    switch (role) {
    case IdRole:
        return row.id;
    case RoomIdRole:
        return row.roomId;
    case NameRole:
        return row.name;
    case AvatarRole:
        return row.avatar;
    case BadgeRole:
        return row.badge;
    case TextRole:
        return row.text;
    case TimeRole:
        return row.time;
    case PlaceRole:
        return row.place;
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchModel::roleNames() const
{
    // QML delegates bind to these names. The id and text roles are exposed as "messageId" and
    // "messageText", unlike their enum names.
    return {
        { IdRole, "messageId" },
        { RoomIdRole, "roomId" },
        { NameRole, "name" },
        { AvatarRole, "avatar" },
        { BadgeRole, "badge" },
        { TextRole, "messageText" },
        { TimeRole, "time" },
        { PlaceRole, "place" },
    };
}

} // namespace vemra::client::dms
