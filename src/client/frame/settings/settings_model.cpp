/*
 * Presents the settings screen to QML as properties read from the client's store and turns its
 * edits into actions. Each profile edit fills one field of a `ProfileChanges` and goes through
 * `runProfileChange`, which holds the busy count across the await and shows the success toast; the
 * shown values follow from the store's `changed` signal, not from the edit itself. Close behaviour
 * and start at login are written to the store first, then passed to the desktop host. Without a
 * client the getters answer with fallbacks and the actions send nothing. The nickname field is the
 * one text kept here.
 */
#include "frame/settings/settings_model.h"

#include "account/generated_avatar.h"
#include "common/host_api.h"
#include "community/community_actions.h"
#include "frame/settings/settings_rules.h"
#include "state/app_store.h"

namespace vemra::client {

namespace {

QVariantList choiceList(const QList<settings::PolicyChoice>& choices)
{
    QVariantList list;
    for (const settings::PolicyChoice& c : choices)
        list.append(QVariantMap { { QStringLiteral("value"), c.value }, { QStringLiteral("label"), c.label } });
    return list;
}

} // namespace

SettingsModel::SettingsModel(QObject* parent)
    : QObject(parent)
{ }

SettingsModel::~SettingsModel() = default;

// Moves the subscription to the new client's store, then announces the properties that read from
// it, since a QML binding re-reads a getter only on its NOTIFY signal. Null is accepted and leaves
// the getters on their fallbacks.
void SettingsModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    // Without this the previous store would go on raising signals here after the switch.
    QObject::disconnect(m_connection);
    m_client = client;
    if (client) {
        m_connection
            = connect(client->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  // The store reports a change of any part of its state, so the shown fields are
                  // compared to keep unrelated changes from waking the bindings.
                  if (old.closeBehavior != now.closeBehavior || old.autostart != now.autostart
                      || old.language != now.language)
                      Q_EMIT preferencesChanged();
                  if (old.currentUser != now.currentUser) {
                      Q_EMIT profileChanged();
                      // The button compares the field with the current name, so a rename can flip
                      // it though nothing was typed.
                      Q_EMIT nicknameSavableChanged();
                  }
                  const QString oldId = old.currentUser ? old.currentUser->id : QString();
                  const QString newId = now.currentUser ? now.currentUser->id : QString();
                  // Only a different id refills the field: a changed policy or avatar of the same
                  // user leaves half-typed text alone. Signing out turns the id empty, which
                  // counts as a change too.
                  if (oldId != newId)
                      refillNickname();
              });
    }
    refillNickname();
    Q_EMIT clientChanged();
    Q_EMIT preferencesChanged();
    Q_EMIT profileChanged();
}

QString SettingsModel::versionText() const
{
    return settings::versionText(m_client ? m_client->version() : QString());
}

QString SettingsModel::closeBehavior() const
{
    return m_client ? m_client->store()->state().closeBehavior : QStringLiteral("tray");
}

bool SettingsModel::autostart() const
{
    return m_client && m_client->store()->state().autostart;
}

QString SettingsModel::language() const
{
    return m_client ? m_client->store()->state().language : QStringLiteral("ru");
}

QString SettingsModel::friendRequestsPolicy() const
{
    // No client and no signed-in user both end as a null user here, and `shownPolicy` turns the
    // resulting empty text into "everyone". The const reference keeps the conditional's temporary
    // alive until the return.
    const auto& user = m_client ? m_client->store()->state().currentUser : nullptr;
    return settings::shownPolicy(user ? user->friendRequestsPolicy : QString());
}

QString SettingsModel::callPolicy() const
{
    const auto& user = m_client ? m_client->store()->state().currentUser : nullptr;
    return settings::shownPolicy(user ? user->callPolicy : QString());
}

QVariantList SettingsModel::friendRequestChoices() const
{
    return choiceList(settings::friendRequestPolicyChoices());
}

QVariantList SettingsModel::callChoices() const
{
    return choiceList(settings::callPolicyChoices());
}

QString SettingsModel::currentName() const
{
    const auto& user = m_client ? m_client->store()->state().currentUser : nullptr;
    return user ? user->name : QString();
}

void SettingsModel::setNicknameField(const QString& text)
{
    if (m_nicknameField == text)
        return;
    m_nicknameField = text;
    Q_EMIT nicknameFieldChanged();
    Q_EMIT nicknameSavableChanged();
}

bool SettingsModel::nicknameSavable() const
{
    return settings::nicknameSaveEnabled(m_nicknameField, currentName(), busy());
}

void SettingsModel::refillNickname()
{
    setNicknameField(currentName());
}

// Judges the trimmed text, not the raw field: with the current name "Anna", the field " Anna " is
// Unchanged and sends nothing, while "A" is refused with a toast.
void SettingsModel::saveNickname()
{
    if (!m_client)
        return;
    const settings::NicknameCheck check = settings::checkNickname(m_nicknameField, currentName());
    switch (check.verdict) {
    case settings::NicknameVerdict::Refused:
        m_client->store()->pushToast(QStringLiteral("Ник должен быть от 2 до 24 символов"), QStringLiteral("error"));
        return;
    case settings::NicknameVerdict::Unchanged:
        return;
    case settings::NicknameVerdict::Save:
        break;
    }
    net::ProfileChanges changes;
    changes.nickname = check.nickname;
    runProfileChange(std::move(changes), QStringLiteral("Ник обновлён"));
}

void SettingsModel::setAvatar(const QString& picture)
{
    net::ProfileChanges changes;
    changes.avatar = picture;
    runProfileChange(std::move(changes), QStringLiteral("Аватарка обновлена"));
}

void SettingsModel::resetAvatar()
{
    net::ProfileChanges changes;
    changes.avatar = generatedAvatar(currentName());
    runProfileChange(std::move(changes), QStringLiteral("Аватарка сброшена"));
}

void SettingsModel::chooseFrame(const QString& frameId)
{
    // The frame the user already wears is sent all the same: the answer confirms it.
    net::ProfileChanges changes;
    changes.avatarFrame = frameId;
    runProfileChange(std::move(changes), QStringLiteral("Рамка применена"));
}

void SettingsModel::setBanner(const QString& picture)
{
    net::ProfileChanges changes;
    changes.banner = picture;
    runProfileChange(std::move(changes), QStringLiteral("Баннер обновлён"));
}

void SettingsModel::resetBanner()
{
    net::ProfileChanges changes;
    changes.banner = QString();
    runProfileChange(std::move(changes), QStringLiteral("Баннер сброшен"));
}

void SettingsModel::setFriendRequestsPolicy(const QString& policy)
{
    net::ProfileChanges changes;
    changes.friendRequestsPolicy = policy;
    // The empty `done` makes `runProfileChange` skip the toast on success.
    runProfileChange(std::move(changes), QString());
}

void SettingsModel::setCallPolicy(const QString& policy)
{
    net::ProfileChanges changes;
    changes.callPolicy = policy;
    runProfileChange(std::move(changes), QString());
}

// The callers drop the returned task; a QCoro task starts at once and runs on without its handle.
// Both parameters are taken by value because references could dangle once the coroutine is
// suspended.
QCoro::Task<void> SettingsModel::runProfileChange(net::ProfileChanges changes, QString done)
{
    if (!m_client)
        co_return;
    QPointer<SettingsModel> self(this);
    // Held apart from `m_client`, which may be switched during the await: the toast belongs to the
    // client that made the change.
    QPointer<ClientRoot> client = m_client;
    // A counter, not a flag: two overlapping changes keep the buttons disabled until both end.
    if (m_running++ == 0) {
        Q_EMIT busyChanged();
        Q_EMIT nicknameSavableChanged();
    }
    const bool ok = co_await client->community()->updateUserProfile(std::move(changes));
    // The model may have been destroyed while the request ran; no member may be touched before
    // this check.
    if (!self)
        co_return;
    // Two overlapping changes take the count 0, 1, 2, 1, 0, and only the first and last steps
    // emit. This must run on failure too, or the screen would stay busy.
    if (--m_running == 0) {
        Q_EMIT busyChanged();
        Q_EMIT nicknameSavableChanged();
    }
    if (ok && !done.isEmpty() && client)
        client->store()->pushToast(done);
}

void SettingsModel::setCloseBehavior(const QString& behavior)
{
    if (!m_client)
        return;
    // The `client::` prefix is needed because the member of the same name hides the store's update
    // function.
    m_client->store()->update(client::setCloseBehavior, behavior);
    // The host gets the value read back from the store after the update, so it is told what the
    // store holds rather than what was asked for.
    HostApi(m_client->host()).setCloseBehavior(m_client->store()->state().closeBehavior);
}

void SettingsModel::setAutostart(bool enabled)
{
    if (!m_client)
        return;
    m_client->store()->update(client::setAutostart, enabled);
    HostApi(m_client->host()).setAutostart(enabled);
}

void SettingsModel::setLanguage(const QString& language)
{
    if (m_client)
        m_client->setLanguage(language);
}

void SettingsModel::signOut()
{
    if (m_client)
        m_client->session()->signOut();
}

} // namespace vemra::client
