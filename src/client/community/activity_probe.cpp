/*
 * Polls the host for the foreground process, turns its name into a game title and hands a changed
 * title to CommunityActions. start() hooks follow() to the store's changes; follow() switches the
 * timer on and off with the signed-in user, and the timer drives probe(). User, status and last
 * activity are read from the store at each probe, so no copy here can go stale. Construction alone
 * only prepares the timer: nothing is looked up until start() is called.
 */
#include "community/activity_probe.h"

#include "community/community_actions.h"
#include "state/app_store.h"

#include <QHash>
#include <host_bridge.h>

namespace vemra::client {

namespace {

// Default gap of 30 seconds between lookups, so a newly started game can take about that long to
// show; setInterval() replaces it.
constexpr std::chrono::milliseconds kProbeInterval { 30000 };

// Executable name (lower case, without ".exe") → title shown as the activity.
const QHash<QString, QString>& knownGames()
{
    static const QHash<QString, QString> games {
        { QStringLiteral("cs2"), QStringLiteral("CS2") },
        { QStringLiteral("counter-strike global offensive"), QStringLiteral("CS:GO") },
        { QStringLiteral("dota2"), QStringLiteral("Dota 2") },
        { QStringLiteral("valorant"), QStringLiteral("Valorant") },
        { QStringLiteral("league of legends"), QStringLiteral("League of Legends") },
        { QStringLiteral("minecraft"), QStringLiteral("Minecraft") },
        { QStringLiteral("fortniteclient-win64-shipping"), QStringLiteral("Fortnite") },
        { QStringLiteral("gta5"), QStringLiteral("GTA V") },
        { QStringLiteral("rustclient"), QStringLiteral("Rust") },
        { QStringLiteral("apex legends"), QStringLiteral("Apex Legends") },
        { QStringLiteral("rocketleague"), QStringLiteral("Rocket League") },
        { QStringLiteral("wow"), QStringLiteral("World of Warcraft") },
        { QStringLiteral("eurotrucks2"), QStringLiteral("Euro Truck Simulator 2") },
        { QStringLiteral("eldenring"), QStringLiteral("Elden Ring") },
        { QStringLiteral("cyberpunk2077"), QStringLiteral("Cyberpunk 2077") },
        { QStringLiteral("fifa24"), QStringLiteral("EA FC 24") },
        { QStringLiteral("cod"), QStringLiteral("Call of Duty") },
        { QStringLiteral("among us"), QStringLiteral("Among Us") },
        { QStringLiteral("overwatch"), QStringLiteral("Overwatch") },
        { QStringLiteral("pubg"), QStringLiteral("PUBG") },
        { QStringLiteral("rainbow six siege"), QStringLiteral("Rainbow Six Siege") },
        { QStringLiteral("steam"), QStringLiteral("Steam") },
    };
    return games;
}

} // namespace

// Lower-cases the name and cuts a trailing ".exe": "CS2.EXE" becomes "cs2" and gives "CS2". A
// table key with a capital letter would never match, and an unknown name gets the hash's default,
// an empty string.
QString gameTitleForProcess(const QString& processName)
{
    QString key = processName.toLower();
    if (key.endsWith(QLatin1String(".exe")))
        key.chop(4);
    return knownGames().value(key);
}

QString foregroundGameTitle(const HostApi& host)
{
    const std::optional<QString> process = host.foregroundProcess();
    return process ? gameTitleForProcess(*process) : QString();
}

ActivityProbe::ActivityProbe(AppStore* store, CommunityActions* community, HostApi host, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_community(community)
    , m_host(host)
{
    m_timer.setInterval(kProbeInterval);
    connect(&m_timer, &QTimer::timeout, this, &ActivityProbe::probe);
}

void ActivityProbe::start()
{
    // The flag keeps a second call from connecting follow() twice. Without a host it stays unset.
    if (m_started || !m_host.present())
        return;
    m_started = true;
    connect(m_store, &AppStore::changed, this, &ActivityProbe::follow);
    // The empty old state makes a user who is already signed in count as a fresh sign-in.
    follow(AppState {}, m_store->state());
}

void ActivityProbe::follow(const AppState& old, const AppState& now)
{
    const bool wasSignedIn = old.currentUser != nullptr;
    const bool signedIn = now.currentUser != nullptr;
    // Only a sign-in, a sign-out or a switch of account gets past this; other store changes must
    // not restart the interval. The ids are compared only when both states hold a user.
    if (signedIn == wasSignedIn && (!signedIn || old.currentUser->id == now.currentUser->id))
        return;
    m_timer.stop();
    if (!signedIn)
        return;
    m_timer.start();
    probe();
}

void ActivityProbe::probe()
{
    if (!m_host.present() || !m_store->state().currentUser)
        return;
    const QString title = foregroundGameTitle(m_host);
    const AppState& state = m_store->state();
    // The host call may have taken a while: decide on the state as it is now.
    if (!state.currentUser || state.myStatus == QLatin1String("offline") || title == state.myActivity)
        return;
    m_community->setMyActivity(title);
}

} // namespace vemra::client
