/*
 * Runs one join attempt at a time and turns its answer into a toast and a signal, or an error
 * text. join() and reset() both raise m_attempt, and run() drops an answer whose number is no
 * longer current. Both visible values change only through setState().
 */
#include "community/join_by_link_model.h"

#include "community/community_actions.h"
#include "i18n/translate.h"
#include "state/app_store.h"
#include "state/detach.h"

namespace vemra::client {

JoinByLinkModel::JoinByLinkModel(QObject* parent)
    : QObject(parent)
{ }

void JoinByLinkModel::setActions(CommunityActions* client)
{
    if (m_actions == client)
        return;
    m_actions = client;
    Q_EMIT actionsChanged();
}

void JoinByLinkModel::setState(bool busy, const QString& error)
{
    // One signal serves both values, and it is sent only when at least one of them differs.
    if (busy == m_busy && error == m_error)
        return;
    m_busy = busy;
    m_error = error;
    Q_EMIT stateChanged();
}

void JoinByLinkModel::reset()
{
    // The number must change along with the flag: with busy cleared a new join() may start while
    // the old request is still on its way.
    ++m_attempt;
    setState(false, QString());
}

void JoinByLinkModel::join(const QString& text)
{
    if (!m_actions || m_busy)
        return;
    const QString code = text.trimmed();
    if (code.isEmpty()) {
        setState(false, QStringLiteral("Вставь код или ссылку-приглашение"));
        return;
    }
    setState(true, QString());
    detach(run(++m_attempt, code));
}

QCoro::Task<void> JoinByLinkModel::run(quint64 attempt, QString code)
{
    QPointer<JoinByLinkModel> self(this);
    QPointer<CommunityActions> client(m_actions);
    const JoinedServer outcome = co_await client->joinServerByLink(code);
    // The store is reached through the client below, so the client must have survived the wait
    // too.
    if (!self || !client || attempt != m_attempt)
        co_return;
    if (!outcome.server) {
        setState(false, outcome.error.isEmpty() ? QStringLiteral("Не удалось вступить по ссылке") : outcome.error);
        co_return;
    }
    AppStore* store = client->store();
    const QString phrase
        = outcome.alreadyMember ? QStringLiteral("Вы уже на этом сервере") : QStringLiteral("Вы вступили на сервер");
    // Only the phrase is translated; the server's name is added as it is, between the quotes.
    store->pushToast(i18n::translatePhrase(store->state().language, phrase) + QStringLiteral(" «")
            + outcome.server->name + QStringLiteral("»"),
        outcome.alreadyMember ? QStringLiteral("info") : QStringLiteral("success"));
    // Busy is cleared before joined(), so a handler finds the model idle.
    setState(false, QString());
    Q_EMIT joined();
}

} // namespace vemra::client
