/*
 * Runs the sign-in and registration form as two coroutines, one fetching captchas and one
 * submitting, that share the current captcha id. A submission passes the local checks, goes to the
 * service with that id and either completes the session or drops the captcha, shows the error and
 * fetches a new one. Both coroutines report whether the service was reached, and a captcha fetch
 * that did not reach it arms the retry timer while the view is open. The setters emit only on a
 * real change, so they can be called freely.
 */
#include "frame/sign_in_form.h"

#include "account/session.h"
#include "net/api.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <optional>

Q_LOGGING_CATEGORY(lcSignIn, "vemra.client.signin", QtInfoMsg)

namespace vemra::client {

namespace {

// A failed local check: the dictionary key of its message and the form field it concerns.
struct FieldRefusal {
    QString key;
    QString field;
};

// What the service would refuse anyway, checked before a request spends the captcha, in the order
// the fields stand on the form.
std::optional<FieldRefusal> refuseFields(bool registering, const QString& nickname, const QString& email,
    const QString& password, bool captchaLoaded, const QString& captchaAnswer)
{
    if (registering && nickname.trimmed().isEmpty())
        return FieldRefusal { QStringLiteral("nicknameRequired"), QStringLiteral("nickname") };
    if (email.trimmed().isEmpty())
        return FieldRefusal { QStringLiteral("emailRequired"), QStringLiteral("email") };
    if (password.isEmpty())
        return FieldRefusal { QStringLiteral("passwordRequired"), QStringLiteral("password") };
    // Applies to new accounts only: a five-character password is refused when registering but may
    // still be tried for signing in.
    if (registering && password.size() < SignInForm::kPasswordMinLength)
        return FieldRefusal { QStringLiteral("passwordTooShort"), QStringLiteral("password") };
    if (!captchaLoaded || captchaAnswer.trimmed().isEmpty())
        return FieldRefusal { QStringLiteral("captcha"), QStringLiteral("captcha") };
    return std::nullopt;
}

} // namespace

SignInForm::SignInForm(net::Api& api, Session* session, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_session(session)
{
    m_captchaRetry.setSingleShot(true);
    connect(&m_captchaRetry, &QTimer::timeout, this, [this] {
        // Checked again when the timer fires, because a refresh during the pause may already have
        // brought a captcha, which another fetch would replace under the user's hands.
        if (m_open && m_captchaId.isEmpty())
            fetchCaptcha();
    });
}

// The mode changes before the captcha is fetched. Setting the mode already in force does nothing,
// so it costs no captcha.
void SignInForm::setMode(const QString& mode)
{
    const QString next = mode == QLatin1String("register") ? mode : QStringLiteral("login");
    if (next == m_mode)
        return;
    m_mode = next;
    Q_EMIT modeChanged();
    // What was wrong with the other form's fields says nothing about this one's.
    setError({}, {});
    refreshCaptcha();
}

void SignInForm::open()
{
    m_open = true;
    setError({}, {});
    // Set directly rather than through `setMode`, which fetches a captcha itself on a change and
    // does nothing otherwise; this way opening fetches exactly once in both cases.
    if (m_mode != QLatin1String("login")) {
        m_mode = QStringLiteral("login");
        Q_EMIT modeChanged();
    }
    refreshCaptcha();
}

// A request already on its way is not cancelled. Its answer is still taken, but with `m_open`
// false a failure no longer starts the timer.
void SignInForm::close()
{
    m_open = false;
    m_captchaRetry.stop();
}

void SignInForm::refreshCaptcha()
{
    fetchCaptcha();
}

void SignInForm::submit(
    const QString& nickname, const QString& email, const QString& password, const QString& captchaAnswer)
{
    // The task is dropped on purpose: the outcome reaches the view through the properties, and the
    // coroutine keeps its own copies of the texts.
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

void SignInForm::setError(const QString& key, const QString& message, const QString& field)
{
    if (key == m_errorKey && message == m_errorMessage && field == m_errorField)
        return;
    m_errorKey = key;
    m_errorMessage = message;
    m_errorField = field;
    Q_EMIT errorChanged();
}

bool SignInForm::refuseLocally(
    const QString& nickname, const QString& email, const QString& password, const QString& captchaAnswer)
{
    // A non-empty captcha id is what counts as a loaded captcha.
    const auto refusal = refuseFields(registering(), nickname, email, password, !m_captchaId.isEmpty(), captchaAnswer);
    if (!refusal)
        return false;
    qCDebug(lcSignIn).noquote() << "refused before sending:" << refusal->key;
    setError(refusal->key, {}, refusal->field);
    return true;
}

void SignInForm::noteReachability(bool reached)
{
    // The two flags are opposites: `reached` false with `m_serviceUnreachable` already true gives
    // false == false, so nothing changes.
    if (reached == !m_serviceUnreachable)
        return;
    m_serviceUnreachable = !reached;
    Q_EMIT serviceUnreachableChanged();
}

QCoro::Task<void> SignInForm::fetchCaptcha()
{
    QPointer<SignInForm> self(this);
    // Each call takes the next number. If request 2 starts while 1 is waiting, the answer to 1
    // finds 2 in the member and is dropped, whichever arrives first.
    const quint64 request = ++m_captchaRequest;
    const net::ApiResult result = co_await m_api.getCaptcha();
    if (!self || request != m_captchaRequest)
        co_return;
    const QString id = result.object().value(QLatin1String("id")).toString();
    const QString svg = result.object().value(QLatin1String("svg")).toString();
    // An error sent by the service still proves it can be reached; only a transport error counts
    // as unreachable.
    const bool reached = result.ok() || !result.error().transport;
    noteReachability(reached);
    // An answer lacking the id or the picture is treated as a failure as well, but only an
    // unreachable service is asked again by the timer.
    if (!result.ok() || id.isEmpty() || svg.isEmpty()) {
        qCWarning(lcSignIn).noquote() << "getCaptcha failed:"
                                      << (result.ok() ? QStringLiteral("no captcha in the answer")
                                                      : result.error().message);
        setCaptcha({}, {});
        if (!reached && m_open) {
            // Zero means no failure since the last captcha. With the default first pause the waits
            // run 3, 6, 12, 24 and then 30 s, as 48 is capped.
            m_retryPause = m_retryPause.count() == 0 ? m_firstRetryPause
                                                     : std::min(m_retryPause * 2, std::chrono::milliseconds(30000));
            m_captchaRetry.start(m_retryPause);
        }
        co_return;
    }
    m_retryPause = std::chrono::milliseconds(0);
    // The service answers again: a session the start-up check could not confirm is tried now.
    if (m_session->holdsUncheckedToken())
        m_session->restoreSession();
    // The id is a one-time handle, not the code; tests read it to ask the service for the code.
    qCDebug(lcSignIn).noquote() << "captcha" << id;
    // Base64 spares escaping the quotes and "#" signs of the SVG, which would break a plain data
    // URL.
    setCaptcha(id, QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toUtf8().toBase64()));
}

// The texts are taken by value because the caller's strings may be gone once the coroutine is
// suspended.
QCoro::Task<bool> SignInForm::submitAsync(QString nickname, QString email, QString password, QString captchaAnswer)
{
    // One submission at a time: a second call ends here, before it can clear the error or use the
    // same captcha.
    if (m_submitting)
        co_return false;
    QPointer<SignInForm> self(this);
    setError({}, {});
    setSubmitting(true);

    const bool registration = registering();
    if (refuseLocally(nickname, email, password, captchaAnswer)) {
        setSubmitting(false);
        co_return false;
    }

    const QString name = nickname.trimmed();
    const QString captchaId = m_captchaId;
    net::ApiResult result = net::ApiResult::failure({});
    // Two statements: GCC 12 miscompiles co_await in both arms of a conditional.
    if (registration)
        result = co_await m_api.registerAccount(name, email, password, captchaId, captchaAnswer);
    else
        result = co_await m_api.login(email, password, captchaId, captchaAnswer);
    // The form may have been destroyed during the request, so members are off limits until this
    // check.
    if (!self)
        co_return false;
    noteReachability(result.ok() || !result.error().transport);
    // `completeSignIn` runs only for a successful answer; when it returns false, the submission
    // continues as a failure with an empty message.
    if (result.ok() && m_session->completeSignIn(result.object(), registration ? name : QString())) {
        setSubmitting(false);
        co_return true;
    }
    // This captcha has been used up on the service.
    setCaptcha({}, {});

    const QString message = result.ok() ? QString() : result.error().message;
    qCWarning(lcSignIn).noquote() << (registration ? "register" : "login") << "failed:"
                                  << (message.isEmpty() ? QStringLiteral("no token in the answer") : message);
    // With no text from the service, the keyed "authError" is shown instead, so a failure never
    // leaves the error line blank.
    if (message.isEmpty())
        setError(QStringLiteral("authError"), {});
    else
        setError({}, message);
    fetchCaptcha();
    setSubmitting(false);
    co_return false;
}

} // namespace vemra::client
