#include "frame/sign_in_form.h"

#include "account/session.h"
#include "net/api.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSignIn, "vemra.client.signin", QtInfoMsg)

namespace vemra::client {

SignInForm::SignInForm(net::Api& api, Session* session, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_session(session)
{ }

void SignInForm::setMode(const QString& mode)
{
    const QString next = mode == QLatin1String("register") ? mode : QStringLiteral("login");
    if (next == m_mode)
        return;
    m_mode = next;
    Q_EMIT modeChanged();
    refreshCaptcha();
}

void SignInForm::open()
{
    setError({}, {});
    if (m_mode != QLatin1String("login")) {
        m_mode = QStringLiteral("login");
        Q_EMIT modeChanged();
    }
    refreshCaptcha();
}

void SignInForm::refreshCaptcha()
{
    fetchCaptcha();
}

void SignInForm::submit(
    const QString& nickname, const QString& email, const QString& password, const QString& captchaAnswer)
{
    submitAsync(nickname, email, password, captchaAnswer);
}

void SignInForm::setCaptcha(const QString& id, const QString& image)
{
    if (id == m_captchaId && image == m_captchaImage)
        return;
    m_captchaId = id;
    m_captchaImage = image;
    Q_EMIT captchaChanged();
}

void SignInForm::setSubmitting(bool submitting)
{
    if (submitting == m_submitting)
        return;
    m_submitting = submitting;
    Q_EMIT submittingChanged();
}

void SignInForm::setError(const QString& key, const QString& message)
{
    if (key == m_errorKey && message == m_errorMessage)
        return;
    m_errorKey = key;
    m_errorMessage = message;
    Q_EMIT errorChanged();
}

QCoro::Task<void> SignInForm::fetchCaptcha()
{
    QPointer<SignInForm> self(this);
    const quint64 request = ++m_captchaRequest;
    const net::ApiResult result = co_await m_api.getCaptcha();
    if (!self || request != m_captchaRequest)
        co_return;
    const QString id = result.object().value(QLatin1String("id")).toString();
    const QString svg = result.object().value(QLatin1String("svg")).toString();
    if (!result.ok() || id.isEmpty() || svg.isEmpty()) {
        qCWarning(lcSignIn).noquote() << "getCaptcha failed:"
                                      << (result.ok() ? QStringLiteral("no captcha in the answer")
                                                      : result.error().message);
        setCaptcha({}, {});
        co_return;
    }
    // The id is a one-time handle, not the code; tests read it to ask the service for the code.
    qCDebug(lcSignIn).noquote() << "captcha" << id;
    setCaptcha(id, QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toUtf8().toBase64()));
}

QCoro::Task<bool> SignInForm::submitAsync(QString nickname, QString email, QString password, QString captchaAnswer)
{
    if (m_submitting)
        co_return false;
    QPointer<SignInForm> self(this);
    setError({}, {});
    setSubmitting(true);

    if (m_captchaId.isEmpty() || captchaAnswer.trimmed().isEmpty()) {
        setError(QStringLiteral("captcha"), {});
        setSubmitting(false);
        co_return false;
    }

    const bool registration = registering();
    const QString name = nickname.trimmed();
    net::ApiResult result = net::ApiResult::failure({});
    bool refusedLocally = false;
    if (registration && name.isEmpty()) {
        refusedLocally = true;
    } else {
        const QString captchaId = m_captchaId;
        // Two statements: GCC 12 miscompiles co_await in both arms of a conditional.
        if (registration)
            result = co_await m_api.registerAccount(name, email, password, captchaId, captchaAnswer);
        else
            result = co_await m_api.login(email, password, captchaId, captchaAnswer);
        if (!self)
            co_return false;
        if (result.ok() && m_session->completeSignIn(result.object(), registration ? name : QString())) {
            setSubmitting(false);
            co_return true;
        }
        // This captcha has been used up on the service.
        setCaptcha({}, {});
    }

    if (refusedLocally) {
        qCWarning(lcSignIn) << "register refused: no nickname";
        setError(QStringLiteral("nicknameRequired"), {});
    } else {
        const QString message = result.ok() ? QString() : result.error().message;
        qCWarning(lcSignIn).noquote() << (registration ? "register" : "login") << "failed:"
                                      << (message.isEmpty() ? QStringLiteral("no token in the answer") : message);
        if (message.isEmpty())
            setError(QStringLiteral("authError"), {});
        else
            setError({}, message);
    }
    fetchCaptcha();
    setSubmitting(false);
    co_return false;
}

} // namespace vemra::client
