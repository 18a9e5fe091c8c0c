#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace vemra::client::net {
class Api;
}

namespace vemra::client {

class Session;

// The state behind the sign-in view: the mode, the current captcha, the running submission and
// the error line. The view owns the field texts and hands them to submit().
//
// The error is either a key of the keyed dictionary (`errorKey`, shown in the current language)
// or a text from the service (`errorMessage`, shown through the phrase translator); at most one is
// set, and `errorField` names the field a local check refused ("nickname", "email", "password",
// "captcha"; empty for the service's refusals). What can be checked here is checked before a
// request spends the captcha. A captcha answer that reaches the service is never shown again: a
// failed submission replaces it. Only the newest captcha request is taken; an older answer
// arriving late is dropped.
//
// While the view is open and the service cannot be reached (`serviceUnreachable`), the captcha is
// asked for again after a pause (3 s, doubling up to 30 s) until it comes; when it does, a stored token the start-up
// check had to leave unchecked is checked again, which signs its user in.
class SignInForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool registering READ registering NOTIFY modeChanged)
    Q_PROPERTY(QString captchaId READ captchaId NOTIFY captchaChanged)
    Q_PROPERTY(QString captchaImage READ captchaImage NOTIFY captchaChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)
    Q_PROPERTY(QString errorField READ errorField NOTIFY errorChanged)
    Q_PROPERTY(bool serviceUnreachable READ serviceUnreachable NOTIFY serviceUnreachableChanged)
public:
    static constexpr int kNicknameMaxLength = 20;
    static constexpr int kCaptchaMaxLength = 5;
    // The service's own lower bound for a new account's password.
    static constexpr int kPasswordMinLength = 6;

    SignInForm(net::Api& api, Session* session, QObject* parent = nullptr);

    // "login" or "register"; anything else reads as "login". A change fetches a new captcha.
    QString mode() const { return m_mode; }
    void setMode(const QString& mode);
    bool registering() const { return m_mode == QLatin1String("register"); }

    QString captchaId() const { return m_captchaId; }
    // The captcha's SVG as a data URL an Image can show; empty while none is loaded.
    QString captchaImage() const { return m_captchaImage; }
    bool submitting() const { return m_submitting; }
    QString errorKey() const { return m_errorKey; }
    QString errorMessage() const { return m_errorMessage; }
    QString errorField() const { return m_errorField; }
    bool serviceUnreachable() const { return m_serviceUnreachable; }

    // The first pause before asking again; each failure doubles it, up to 30 s.
    void setCaptchaRetryPause(std::chrono::milliseconds pause) { m_firstRetryPause = pause; }

    // The view opened: sign-in mode, no error, a fresh captcha.
    Q_INVOKABLE void open();
    // The view went away: no more captcha retries.
    Q_INVOKABLE void close();
    Q_INVOKABLE void refreshCaptcha();
    Q_INVOKABLE void submit(
        const QString& nickname, const QString& email, const QString& password, const QString& captchaAnswer);

    QCoro::Task<void> fetchCaptcha();
    // Ends when the submission has ended; true when it signed the user in.
    QCoro::Task<bool> submitAsync(QString nickname, QString email, QString password, QString captchaAnswer);

Q_SIGNALS:
    void modeChanged();
    void captchaChanged();
    void submittingChanged();
    void errorChanged();
    void serviceUnreachableChanged();

private:
    void setCaptcha(const QString& id, const QString& image);
    void setSubmitting(bool submitting);
    void setError(const QString& key, const QString& message, const QString& field = {});
    // Shows what the service would refuse anyway; true when something was refused.
    bool refuseLocally(
        const QString& nickname, const QString& email, const QString& password, const QString& captchaAnswer);
    // Follows every answer (or its absence) the form gets from the service.
    void noteReachability(bool reached);

    net::Api& m_api;
    Session* m_session;
    QString m_mode = QStringLiteral("login");
    QString m_captchaId;
    QString m_captchaImage;
    quint64 m_captchaRequest = 0;
    bool m_submitting = false;
    QString m_errorKey;
    QString m_errorMessage;
    QString m_errorField;
    bool m_serviceUnreachable = false;
    bool m_open = false;
    QTimer m_captchaRetry;
    std::chrono::milliseconds m_firstRetryPause { 3000 };
    std::chrono::milliseconds m_retryPause { 0 };
};

} // namespace vemra::client
