#pragma once

#include "net/api.h"
#include "state/records.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>

namespace vemra::client::net {
class TokenStore;
}

namespace vemra::client {

class AppStore;

// The signed-in session: the stored token and the store's current user, kept in step.
//
// restoreSession checks a stored token with `me` once at start: a 401 or 403 deletes the token,
// any other failure is tried again after growing pauses and, after the last attempt, leaves the
// token stored for the next start. `ready` turns true once that check has ended and stays true.
// A sign-in or sign-out made while a check is still running wins over the check's late answer.
// While a check runs, `unreachable` tells whether its last attempt got no answer at all; a token
// left unchecked that way is checked again by restoreSession() once the service answers (the
// sign-in form calls it).
// Everything runs on the GUI thread; the object may go away while a step is pending.
class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool unreachable READ unreachable NOTIFY unreachableChanged)
public:
    static constexpr int kRestoreAttempts = 4;

    Session(net::Api& api, net::TokenStore* tokens, AppStore* store, QObject* parent = nullptr);

    bool ready() const { return m_ready; }
    bool unreachable() const { return m_unreachable; }
    // The last check gave up with the token kept: nobody is signed in, but a token waits.
    bool holdsUncheckedToken() const { return m_uncheckedToken; }

    // The pause after failed attempt n is n times this (1.2 s, 2.4 s, 3.6 s by default).
    void setRetryPauseUnit(std::chrono::milliseconds unit) { m_retryPauseUnit = unit; }
    std::chrono::milliseconds retryPauseUnit() const { return m_retryPauseUnit; }

    QCoro::Task<void> restoreSession();

    // Takes the answer of `login` or `register` ({token, user}): stores the token and signs the
    // user in. `typedNickname` names the user when the answer does not (registration); empty
    // means "Unknown". False when the answer holds no token.
    bool completeSignIn(const QJsonObject& answer, const QString& typedNickname = {});

    // Deletes the token and clears the user. Nothing is sent to the service.
    Q_INVOKABLE void signOut();

    // The current user record of a service user object, with the fallbacks for missing fields.
    static CurrentUser userFromWire(const QJsonObject& user, const QString& fallbackName = {});

Q_SIGNALS:
    void readyChanged();
    void unreachableChanged();

private:
    QCoro::Task<void> checkStoredToken();
    void setReady();
    void setUnreachable(bool unreachable);
    void signInAs(const QJsonObject& user, const QString& fallbackName);

    net::Api& m_api;
    net::TokenStore* m_tokens;
    AppStore* m_store;
    std::chrono::milliseconds m_retryPauseUnit { 1200 };
    bool m_ready = false;
    bool m_unreachable = false;
    bool m_uncheckedToken = false;
    // Raised by every sign-in and sign-out; a check that sees it move drops its answer.
    quint64 m_generation = 0;
};

} // namespace vemra::client
