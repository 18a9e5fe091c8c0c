/*
 * Keeps the ordered list of service nodes and the index of the one in use, and notifies
 * subscribers through changed() when either is altered. Two network paths feed that state:
 * refreshNodes turns a node's JSON directory into candidates for setNodes, and failoverIfDown
 * probes nodes one after another until it can pass a healthy one to switchToNode. Other code may
 * run during a co_await, so both check that the object still exists before they touch it again.
 */
#include "net/node_list.h"

#include "net/http_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <chrono>

namespace vemra::client::net {

// m_list is built from m_defaultBaseUrl, so that field has to stay declared before it: members are
// initialised in declaration order, not in the order written here.
NodeList::NodeList(QNetworkAccessManager* manager, const QString& defaultBaseUrl, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_defaultBaseUrl(normaliseBaseUrl(defaultBaseUrl))
    , m_list { m_defaultBaseUrl }
{ }

QString NodeList::normaliseBaseUrl(const QString& url)
{
    QString out = url.trimmed();
    qsizetype end = out.size();
    // Drops every trailing slash, so that one node written two ways compares equal and an appended
    // path gets a single slash: " host// " becomes "host", and a text of slashes alone becomes
    // empty.
    while (end > 0 && out.at(end - 1) == QLatin1Char('/'))
        --end;
    out.truncate(end);
    return out;
}

QString NodeList::currentBaseUrl() const
{
    if (m_index >= 0 && m_index < m_list.size())
        return m_list.at(m_index);
    return m_defaultBaseUrl;
}

QString NodeList::gatewayUrl() const
{
    QString base = currentBaseUrl();
    // Only the first four letters are replaced, so an "https" address keeps its "s" and becomes
    // "wss".
    if (base.startsWith(QLatin1String("http")))
        base.replace(0, 4, QStringLiteral("ws"));
    return base + QStringLiteral("/ws");
}

NodeList::Unsubscribe NodeList::onNodesChanged(Listener listener)
{
    const quint64 id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    QPointer<NodeList> self(this);
    return [self, id] {
        if (!self)
            return;
        auto& listeners = self->m_listeners;
        listeners.erase(
            std::remove_if(listeners.begin(), listeners.end(), [id](const auto& entry) { return entry.first == id; }),
            listeners.end());
    };
}

void NodeList::changed()
{
    ++m_generation;
    // A listener may unsubscribe itself or others, or subscribe new ones, while we call them:
    // walk a snapshot of ids and call only those still registered.
    std::vector<quint64> ids;
    ids.reserve(m_listeners.size());
    for (const auto& entry : m_listeners)
        ids.push_back(entry.first);
    QPointer<NodeList> self(this);
    for (quint64 id : ids) {
        if (!self)
            return;
        auto it = std::find_if(
            m_listeners.begin(), m_listeners.end(), [id](const auto& entry) { return entry.first == id; });
        if (it == m_listeners.end())
            continue;
        // Calls a copy, because the listener may erase its own entry or make the vector reallocate
        // while it runs.
        Listener call = it->second;
        call();
    }
}

void NodeList::setNodes(const QStringList& candidates)
{
    QStringList next;
    auto add = [&next](const QString& url) {
        if (!url.isEmpty() && !next.contains(url))
            next.append(url);
    };
    for (const QString& candidate : candidates)
        add(normaliseBaseUrl(candidate));
    add(m_defaultBaseUrl);
    if (next == m_list)
        return;
    // The index is left as it is, so the current node can change with the list: at index 1, going
    // from {D, A, B} to {D, B} moves the client from A to B.
    m_list = next;
    changed();
}

void NodeList::switchToNode(const QString& url)
{
    const qsizetype position = m_list.indexOf(normaliseBaseUrl(url));
    if (position < 0 || position == m_index)
        return;
    m_index = int(position);
    changed();
}

bool NodeList::rotateNode()
{
    if (m_list.size() <= 1)
        return false;
    m_index = int((qsizetype(m_index) + 1) % m_list.size());
    changed();
    return true;
}

QCoro::Task<void> NodeList::refreshNodes()
{
    QPointer<NodeList> self(this);
    QNetworkRequest request(QUrl(currentBaseUrl() + QStringLiteral("/api/nodes")));
    const HttpOutcome outcome
        = co_await sendHttp(m_manager, request, HttpMethod::Get, {}, std::chrono::milliseconds(kRefreshTimeoutMs));
    if (!self || !outcome.answered)
        co_return;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return;

    // The status is deliberately not looked at: any JSON the node sends is its directory.
    const QJsonObject directory = document.object();
    // The default goes first, then the directory's nodes in their order, then its "self" entry;
    // setNodes drops repeats, so the first mention decides the position.
    QStringList candidates { m_defaultBaseUrl };
    const QJsonArray nodes = directory.value(QLatin1String("nodes")).toArray();
    for (const QJsonValue& node : nodes) {
        const QString url = node.toObject().value(QLatin1String("url")).toString();
        if (!url.isEmpty())
            candidates.append(url);
    }
    const QString selfUrl = directory.value(QLatin1String("self")).toObject().value(QLatin1String("url")).toString();
    if (!selfUrl.isEmpty())
        candidates.append(selfUrl);
    setNodes(candidates);
}

// Takes the address by value: the coroutine is suspended while the request runs, and a reference
// could outlive the caller's string.
QCoro::Task<bool> NodeList::probeHealth(QString baseUrl, int timeoutMs)
{
    const QUrl url(normaliseBaseUrl(baseUrl) + QStringLiteral("/api/health"));
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    const HttpOutcome outcome
        = co_await sendHttp(m_manager, QNetworkRequest(url), HttpMethod::Get, {}, std::chrono::milliseconds(timeoutMs));
    co_return outcome.success();
}

QCoro::Task<bool> NodeList::failoverIfDown()
{
    QPointer<NodeList> self(this);
    const QString current = currentBaseUrl();
    const bool currentHealthy = co_await probeHealth(current, kHealthTimeoutMs);
    // Something else (a request's walk over the nodes) may move the client meanwhile: then this
    // check yields. A walk that came back round to the node found down moved nothing, and the
    // check goes on: yielding to it left the client on a dead node while walks kept coming.
    const auto movedElsewhere = [this, &current] { return currentBaseUrl() != current; };
    // self is tested first because movedElsewhere reads members through this, which may be gone
    // after the wait.
    if (!self || currentHealthy || movedElsewhere())
        co_return false;

    // Walks a copy, since setNodes may replace m_list while a probe is awaited.
    const QStringList candidates = m_list;
    for (const QString& url : candidates) {
        if (url == current)
            continue;
        const bool healthy = co_await probeHealth(url, kHealthTimeoutMs);
        if (!self || movedElsewhere())
            co_return false;
        if (healthy) {
            switchToNode(url);
            co_return true;
        }
    }
    co_return false;
}

} // namespace vemra::client::net
