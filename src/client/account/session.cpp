/*
 * Keeps the stored token and the store's current user in step across start, sign-in and sign-out.
 * restoreSession runs checkStoredToken, which reads the token, asks the service whose it is, and
 * then signs that user in, deletes the token or keeps it for later. completeSignIn and signOut act
 * at once and raise m_generation, the counter a running check compares after its waits to learn
 * that its answer is stale. Both ways of signing in go through signInAs.
 */
#include "account/session.h"

#include "account/generated_avatar.h"
#include "net/token_store.h"
#include "state/app_store.h"
#include "state/transitions.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSession, "vemra.client.session", QtInfoMsg)

namespace vemra::client {

using net::ApiError;
using net::ApiResult;

namespace {

// The status is optional: a failure without one equals neither number, so a lost connection never
// ends the session. A true result also makes it valid to dereference the status.
bool endsSession(const ApiError& error)
{
    return error.status == 401 || error.status == 403;
}

} // namespace

Session::Session(net::Api& api, net::TokenStore* tokens, AppStore* store, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_tokens(tokens)
    , m_store(store)
{ }

CurrentUser Session::userFromWire(const QJsonObject& user, const QString& fallbackName)
{
    CurrentUser record = CurrentUser::fromWire(user);
    const QString nickname = user.value(QLatin1String("nickname")).toString();
    if (nickname.isEmpty())
        record.name = fallbackName.isEmpty() ? QStringLiteral("Unknown") : fallbackName;
    // Runs after the name is settled, because the name seeds the picture: with no nickname and the
    // fallback "ann", the avatar is drawn for "ann".
    if (record.avatar.isEmpty())
        record.avatar = generatedAvatar(record.name);
    return record;
}

void Session::setReady()
{
    // Several paths may end here, and a later restoreSession comes through again; readyChanged is
    // emitted only the first time.
    if (m_ready)
        return;
    m_ready = true;
    qCDebug(lcSession) << "ready," << (m_store->state().currentUser ? "signed in" : "signed out");
    Q_EMIT readyChanged();
}

void Session::signInAs(const QJsonObject& user, const QString& fallbackName)
{
    CurrentUser record = userFromWire(user, fallbackName);
    // Logged before the record is moved into the store, which leaves its name unspecified.
    qCDebug(lcSession).noquote() << "signed in as" << record.name;
    m_store->setCurrentUser(std::move(record));
    // The gateway announces the status once it is open; here it only lands in the store.
    m_store->update(setMyCustomStatus, user.value(QLatin1String("customStatus")).toString());
}

void Session::setUnreachable(bool unreachable)
{
    if (unreachable == m_unreachable)
        return;
    m_unreachable = unreachable;
    Q_EMIT unreachableChanged();
}

QCoro::Task<void> Session::restoreSession()
{
    QPointer<Session> self(this);
    m_uncheckedToken = false;
    co_await checkStoredToken();
    // Whatever way the check ended, no attempt is running any more, so the flag its last failure
    // may have set is lowered.
    if (self)
        setUnreachable(false);
}

QCoro::Task<void> Session::checkStoredToken()
{
    QPointer<Session> self(this);
    // Snapshot for the whole check. After each wait below, `self` is tested first, since reading
    // m_generation needs a living object, and then the generation.
    const quint64 generation = m_generation;
    const std::optional<QString> token = co_await m_tokens->readToken();
    if (!self)
        co_return;
    if (generation != m_generation) {
        // Someone signed in or out meanwhile: that decided the session.
        setReady();
        co_return;
    }
    if (!token || token->isEmpty()) {
        setReady();
        co_return;
    }

    // With four attempts and the default unit, the pauses add up to 1.2 + 2.4 + 3.6 = 7.2 seconds;
    // the fourth failure returns without pausing.
    for (int attempt = 1;; ++attempt) {
        ApiResult result = co_await m_api.me();
        if (!self)
            co_return;
        if (generation != m_generation) {
            setReady();
            co_return;
        }
        const QJsonObject user = result.object().value(QLatin1String("user")).toObject();
        // A successful answer without a user object is not accepted; it falls through and is
        // retried like a failure.
        if (result.ok() && !user.isEmpty()) {
            signInAs(user, {});
            setReady();
            co_return;
        }
        if (!result.ok() && endsSession(result.error())) {
            qCDebug(lcSession) << "stored session refused with status" << *result.error().status;
            // The refusal counts as a sign-out of its own. If it raises the counter from 0 to 1
            // and a sign-in during the write makes it 2, the new user is not cleared below.
            const quint64 ending = ++m_generation;
            // The token in memory goes at once; ready waits for the stored copy, so a quick
            // restart cannot find it again.
            co_await m_tokens->writeToken(std::nullopt);
            if (!self)
                co_return;
            if (ending == m_generation)
                m_store->setCurrentUser(std::nullopt);
            setReady();
            co_return;
        }
        qCWarning(lcSession).noquote() << "restoreSession failed:"
                                       << (result.ok() ? QStringLiteral("no user in the answer")
                                                       : result.error().message);
        // Only a failure of the transport counts; an error status or an answer without a user
        // proves that the service replied.
        setUnreachable(!result.ok() && result.error().transport);
        if (attempt >= kRestoreAttempts) {
            m_uncheckedToken = true;
            m_store->setCurrentUser(std::nullopt);
            setReady();
            co_return;
        }
        co_await QCoro::sleepFor(m_retryPauseUnit * attempt);
        if (!self)
            co_return;
        if (generation != m_generation) {
            setReady();
            co_return;
        }
    }
}

bool Session::completeSignIn(const QJsonObject& answer, const QString& typedNickname)
{
    const QString token = answer.value(QLatin1String("token")).toString();
    // Nothing has been changed yet, so a refused answer leaves the current session and any running
    // check as they were.
    if (token.isEmpty())
        return false;
    ++m_generation;
    m_uncheckedToken = false;
    // writeToken sets the token in memory before it first waits, so requests started right after
    // this already carry it; the credential store may take its time.
    m_tokens->writeToken(token);
    signInAs(answer.value(QLatin1String("user")).toObject(), typedNickname);
    setReady();
    return true;
}

void Session::signOut()
{
    // Makes a running check drop its answer; that check still calls setReady itself, so ready is
    // not touched here.
    ++m_generation;
    m_uncheckedToken = false;
    qCDebug(lcSession) << "signed out";
    m_tokens->writeToken(std::nullopt);
    m_store->setCurrentUser(std::nullopt);
}

} // namespace vemra::client
