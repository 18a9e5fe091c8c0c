/*
 * Copies the store's state into values QML can read. The getters build their variants from the
 * current state on each call and cache nothing, while the one connected slot compares the state
 * before and after a change and emits the matching notify signals, upon which bindings call the
 * getters again.
 */
#include "state/store_binding.h"

namespace vemra::client {

StoreBinding::StoreBinding(AppStore* store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(m_store, &AppStore::changed, this, &StoreBinding::onChanged);
}

QVariantMap StoreBinding::currentUser() const
{
    const auto& user = m_store->state().currentUser;
    // Signed out yields an empty map, so a binding that reads currentUser.name gets undefined
    // rather than an empty string.
    if (!user)
        return {};
    return QVariantMap {
        { QStringLiteral("id"), user->id },
        { QStringLiteral("name"), user->name },
        { QStringLiteral("avatar"), user->avatar },
        { QStringLiteral("avatarFrame"), user->avatarFrame },
        { QStringLiteral("banner"), user->banner },
        { QStringLiteral("badge"), user->badge },
        { QStringLiteral("callsDisabled"), user->callsDisabled },
        { QStringLiteral("friendRequestsPolicy"), user->friendRequestsPolicy },
        { QStringLiteral("callPolicy"), user->callPolicy },
    };
}

QVariantList StoreBinding::toasts() const
{
    QVariantList out;
    for (const ToastRecord& toast : *m_store->state().toasts) {
        out.append(QVariantMap {
            { QStringLiteral("id"), toast.id },
            { QStringLiteral("text"), toast.text },
            { QStringLiteral("type"), toast.type },
        });
    }
    return out;
}

void StoreBinding::onChanged(const AppState& old, const AppState& now)
{
    // The user and the toast list compare by pointer, strings and flags by value. This signal also
    // notifies signedIn, so replacing one user with another makes QML read both again.
    if (old.currentUser != now.currentUser)
        Q_EMIT currentUserChanged();
    if (old.activeServerId != now.activeServerId)
        Q_EMIT activeServerIdChanged();
    if (old.activeRoom != now.activeRoom)
        Q_EMIT activeRoomChanged();
    if (old.viewProfileId != now.viewProfileId)
        Q_EMIT viewProfileIdChanged();
    if (old.language != now.language)
        Q_EMIT languageChanged();
    if (old.myStatus != now.myStatus)
        Q_EMIT myStatusChanged();
    if (old.micMuted != now.micMuted)
        Q_EMIT micMutedChanged();
    if (old.deafened != now.deafened)
        Q_EMIT deafenedChanged();
    if (old.soundEnabled != now.soundEnabled)
        Q_EMIT soundEnabledChanged();
    if (old.toasts != now.toasts)
        Q_EMIT toastsChanged();
}

} // namespace vemra::client
