/*
 * Runs a delayed GIF search and publishes its results and status. search and cancel both raise
 * m_generation; run keeps the number it started with and drops its answer if the two differ when
 * the request returns.
 */
#include "views/composer/gif_search_model.h"

#include "frame/client_root.h"
#include "net/api.h"

namespace vemra::client {

GifSearchModel::GifSearchModel(QObject* parent)
    : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(composer::gifDebounceMs);
    // The query and generation are read when the timer fires, so the latest search is the one that
    // runs.
    connect(&m_debounce, &QTimer::timeout, this, [this] { run(m_pendingQuery, m_generation); });
}

GifSearchModel::~GifSearchModel() = default;

void GifSearchModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    m_api = client ? &client->api() : nullptr;
    Q_EMIT clientChanged();
}

QVariantList GifSearchModel::results() const
{
    QVariantList out;
    for (const composer::GifResult& gif : m_gifs) {
        out.append(QVariantMap {
            { QStringLiteral("id"), gif.id },
            { QStringLiteral("preview"), gif.preview },
            { QStringLiteral("title"), gif.title },
            { QStringLiteral("url"), gif.url },
        });
    }
    return out;
}

QString GifSearchModel::statusText() const
{
    return composer::gifStatusText(m_loading, m_failed, m_configured, !m_gifs.empty());
}

void GifSearchModel::search(const QString& query)
{
    // Raised now rather than when the timer fires, so an older request that answers during the
    // wait is already out of date.
    ++m_generation;
    m_pendingQuery = query.trimmed().isEmpty() ? QString(composer::defaultGifQuery) : query;
    setLoading(true);
    // Starting a running timer restarts it: with calls at 0 and 200 ms, the 300 ms wait ends at
    // 500.
    m_debounce.start();
}

void GifSearchModel::cancel()
{
    ++m_generation;
    m_debounce.stop();
    setLoading(false);
}

void GifSearchModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT stateChanged();
}

QCoro::Task<void> GifSearchModel::run(QString query, quint64 generation)
{
    if (!m_api) {
        // Set directly instead of through setLoading, so that both flags change under a single
        // stateChanged.
        m_loading = false;
        m_failed = true;
        Q_EMIT stateChanged();
        co_return;
    }
    QPointer<GifSearchModel> self(this);
    const int limit = composer::gifLimit;
    const net::ApiResult result = co_await m_api->searchGifs(query, limit);
    // A dropped answer leaves m_loading alone, because it now belongs to the newer search or to
    // cancel.
    if (!self || generation != m_generation)
        co_return;
    std::vector<composer::GifResult> gifs;
    if (result) {
        composer::GifAnswer answer = composer::parseGifAnswer(result.object());
        gifs = std::move(answer.gifs);
        m_configured = answer.configured;
    }
    // On failure gifs is still empty, so the old results are removed below, while m_configured
    // keeps its last known value.
    m_failed = !result;
    m_loading = false;
    if (gifs != m_gifs) {
        m_gifs = std::move(gifs);
        Q_EMIT resultsChanged();
    }
    Q_EMIT stateChanged();
}

} // namespace vemra::client
