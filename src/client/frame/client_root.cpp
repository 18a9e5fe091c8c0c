/*
 * Builds the client's object graph and wires it together. The constructor goes from network and
 * token storage through the store, session, sounds and actions to the realtime gateway, the boot
 * flow and voice; the parts reach each other through raw pointers and callbacks, so build order
 * and member order both matter. State changes travel through the store's changed signal, which
 * drives the translator and the release of the microphone. start() hands over to the boot flow,
 * and a restart request from the gateway resets memory to the persisted state and runs the boot
 * checks again.
 */
#include "client_root.h"

#include "community/community_actions.h"
#include "frame/chat_notifications.h"
#include "frame/realtime_handlers.h"
#include "i18n/translate.h"
#include "messages/message_actions.h"
#include "net/api.h"
#include "net/api_client.h"
#include "net/node_list.h"
#include "net/token_store.h"
#include "sound/pulse_cue_output.h"
#include "state/app_store.h"
#include "state/key_value_storage.h"
#include "state/persisted_state.h"
#include "state/transitions.h"
#include "voice/capture_send_stream.h"
#include "voice/local_voice.h"
#include "voice/output_router.h"
#include "voice/shared_capture.h"
#include "voice/voice_handlers.h"
#include "voice/voice_keys.h"
#include "wire/gateway.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <vemra/build_settings.h>

namespace vemra::client {

namespace {

// Info is the lowest level enabled by default, so the voice session's log lines appear without
// extra logging rules.
Q_LOGGING_CATEGORY(lcVoice, "vemra.client.voice", QtInfoMsg)

sound::Cue cueOf(voice::VoiceCue cue)
{
    switch (cue) {
    case voice::VoiceCue::Mute:
        return sound::Cue::Mute;
    case voice::VoiceCue::Unmute:
        return sound::Cue::Unmute;
    case voice::VoiceCue::Deafen:
        return sound::Cue::Deafen;
    case voice::VoiceCue::Undeafen:
        return sound::Cue::Undeafen;
    case voice::VoiceCue::UserJoined:
        return sound::Cue::UserJoined;
    case voice::VoiceCue::UserLeft:
        return sound::Cue::UserLeft;
    }
    // Reached only by a value outside the cases above; it still yields a valid cue.
    return sound::Cue::Message;
}

// The message cue the notification decision asks for, played by the cue player.
class PlayedMessageCue final : public MessageCue {
public:
    explicit PlayedMessageCue(sound::CuePlayer* player)
        : m_player(player)
    { }
    void play() override { m_player->play(sound::Cue::Message); }

private:
    // Borrowed: the root declares the player before this cue, so the player is destroyed after it.
    sound::CuePlayer* m_player;
};

} // namespace

ClientRoot::ClientRoot(ClientConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    m_network = std::make_unique<QNetworkAccessManager>();
    m_nodes = std::make_unique<net::NodeList>(m_network.get(), serviceUrl());

    // The test is on the optional, not on the pointer inside it: a set optional holding null must
    // reach the token store as null instead of being replaced by the keychain.
    std::shared_ptr<net::SecretStore> secrets = m_config.secrets.has_value()
        ? *m_config.secrets
        : std::make_shared<net::KeychainSecretStore>(QString::fromLatin1(build::productName));
    m_tokens = std::make_unique<net::TokenStore>(std::move(secrets), m_config.dataDir);

    net::TokenStore* tokens = m_tokens.get();
    // The token is fetched through a callback instead of being copied here, so a token written at
    // a later sign-in is picked up without rebuilding the API client.
    m_apiClient
        = std::make_unique<net::ApiClient>(m_network.get(), m_nodes.get(), [tokens] { return tokens->token(); });
    m_api = std::make_unique<net::Api>(*m_apiClient);

    m_storage = std::make_unique<SqliteKeyValueStorage>(m_config.dataDir);
    m_store = std::make_unique<AppStore>(m_storage.get());
    m_binding = std::make_unique<StoreBinding>(m_store.get());

    m_translator = std::make_unique<i18n::Translator>();
    // The changed signal reports later changes only, so the language restored from storage has to
    // be applied by hand once.
    m_translator->setLanguage(m_store->state().language);
    connect(m_store.get(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
        if (old.language != now.language)
            m_translator->setLanguage(now.language);
    });

    m_session = std::make_unique<Session>(*m_api, m_tokens.get(), m_store.get());
    m_signIn = std::make_unique<SignInForm>(*m_api, m_session.get());

    sound::CuePlayer::OutputFactory cueOutput
        = m_config.cueOutput ? m_config.cueOutput : sound::CuePlayer::OutputFactory([] {
              return std::unique_ptr<sound::CueOutput>(sound::PulseCueOutput::create());
          });
    m_cues = std::make_unique<sound::CuePlayer>(std::move(cueOutput));
    m_messageCue = std::make_unique<PlayedMessageCue>(m_cues.get());

    m_messages = std::make_unique<MessageActions>(m_store.get(), m_api.get());
    m_messages->setMessageCue(m_messageCue.get());
    m_community = std::make_unique<CommunityActions>(m_store.get(), m_api.get());
    m_servers = std::make_unique<ServerActions>(m_community.get());
    m_moderation = std::make_unique<ModerationActions>(m_community.get());
    m_gateway = std::make_unique<wire::Gateway>(m_store.get(), m_nodes.get(), [tokens] { return tokens->token(); });
    m_connection = std::make_unique<wire::ConnectionStatus>(m_gateway.get());
    m_dispatch = std::make_unique<RealtimeHandlers>(m_store.get(), m_gateway.get());
    m_dispatch->setMessageActions(m_messages.get());
    m_gateway->setReadSync([messages = m_messages.get()] { messages->syncReadsFromServer(); },
        [messages = m_messages.get()] { messages->syncUnreadFromServer(); });
    // The effects keep plain pointers to the token store, community actions and cue player. All
    // three are declared before the realtime handlers in the class and so outlive them.
    RealtimeEffects effects;
    effects.deleteStoredToken = [tokens] { tokens->writeToken(std::nullopt); };
    CommunityActions* community = m_community.get();
    effects.refreshServers = [community] { community->refreshServers(); };
    effects.refreshServerMembers = [community](const QString& serverId) { community->refreshServerMembers(serverId); };
    effects.refreshServerRoles = [community](const QString& serverId) { community->refreshServerRoles(serverId); };
    effects.refreshFriends = [community] { community->refreshFriends(); };
    effects.refreshServerInvites = [community] { community->refreshServerInvites(); };
    sound::CuePlayer* cues = m_cues.get();
    effects.startRingtone = [cues] { cues->startRingLoop(); };
    effects.startRingback = [cues] { cues->startRingbackLoop(); };
    // Stops both loops, so the caller need not know whether the call was incoming or outgoing.
    effects.stopCallTones = [cues] {
        cues->stopRingLoop();
        cues->stopRingbackLoop();
    };
    effects.playConnectCue = [cues] { cues->play(sound::Cue::CallConnected); };
    effects.playLeaveCue = [cues] { cues->play(sound::Cue::LeaveVoice); };
    m_dispatch->setEffects(std::move(effects));
    connect(m_gateway.get(), &wire::Gateway::restartRequested, this, &ClientRoot::restartFromStoredState);

    // Built after the message actions because it takes their pointer, although it is declared
    // before them; the two point at each other, and the setters below close the circle.
    m_notifications = std::make_unique<ChatNotifications>(
        HostApi(m_config.host), m_store.get(), m_community.get(), m_messages.get());
    m_messages->setNotifier(m_notifications.get());
    m_messages->setWindowView(m_notifications.get());

    // Nothing of the media stack is made here: the capture asks for the backend at its first use.
    m_sharedCapture = std::make_unique<voice::SharedCapture>([this] { return audioBackend(); });
    m_localVoice = std::make_unique<voice::LocalVoice>(m_store.get(), m_sharedCapture.get());
    m_outputRouter = std::make_unique<voice::OutputRouter>(m_store.get());
    // Parts is filled by position, so these arguments must keep the order of its fields.
    m_boot = std::make_unique<BootFlow>(BootFlow::Parts { m_store.get(), m_nodes.get(), m_session.get(),
        m_gateway.get(), m_community.get(), m_config.host, m_notifications.get() });

    // Has to run after the local voice and output router exist, whose pointers it captures, and
    // before the key actions below, which capture the session it makes.
    createVoiceSession();
    // The voice keys act through the voice session, as its buttons do.
    voice::VoiceKeys::Actions keyActions;
    AppStore* store = m_store.get();
    voice::VoiceSession* session = m_voice.get();
    voice::LocalVoice* localVoice = m_localVoice.get();
    // The session's rule switches the room's tracks, the microphone's own the capture: both see the key.
    keyActions.setPttHeld = [session, localVoice](bool held) {
        localVoice->setPttHeld(held);
        session->setPushToTalkHeld(held);
    };
    // The state is read at the key press, not here: with micMuted false the press calls
    // setMuted(true), and the next one, once the store shows true, calls setMuted(false).
    keyActions.toggleMic = [session, store] { session->setMuted(!store->state().micMuted); };
    keyActions.toggleDeafen = [session, store] { session->setDeafened(!store->state().deafened); };
    keyActions.leaveVoice = [session] { session->leave(); };
    m_voiceKeys = std::make_unique<voice::VoiceKeys>(m_store.get(), std::move(keyActions));
    connect(m_store.get(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
        // Holds only for the change from signed in to signed out. Replacing one user record with
        // another leaves the microphone alone.
        if (old.currentUser && !now.currentUser)
            m_sharedCapture->release();
    });
}

// Fills the session's parts with callbacks that look up the gateway address, token and audio
// backend when called, so the session does not hold values that may go stale.
void ClientRoot::createVoiceSession()
{
    // Idle until a room is set: no socket, no timer, no media library.
    m_voiceClock = std::make_unique<voice::QtVoiceClock>();
    voice::VoiceSessionParts parts;
    parts.store = m_store.get();
    parts.clock = m_voiceClock.get();
    net::NodeList* nodes = m_nodes.get();
    parts.gatewayUrl = [nodes] { return QUrl(nodes->gatewayUrl()); };
    net::TokenStore* tokens = m_tokens.get();
    parts.sessionToken = [tokens] {
        const QString token = tokens->token();
        // An empty token is turned into nullopt, so the session can tell "no token" from a real
        // one by the optional alone.
        return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    };
    parts.makeSocket = [] { return std::make_unique<voice::WebVoiceSocket>(); };
    if (m_config.mediaRoom) {
        voice::MediaRoomPlayback playback;
        // The first sink opened may be what creates the audio backend. Without a backend the
        // result is a null sink.
        playback.openSink = [this]() -> std::unique_ptr<voice::PlaybackSink> {
            voice::AudioBackend* backend = audioBackend();
            return backend ? backend->openPlayback() : nullptr;
        };
        voice::OutputRouter* router = m_outputRouter.get();
        playback.route = [router](voice::PlaybackSink* sink) { router->routeOutput(sink); };
        playback.forget = [router](voice::PlaybackSink* sink) { router->forget(sink); };
        // Maker and playback are copied into the callback, so it does not depend on this
        // function's locals; the session supplies just the options of each room.
        parts.makeRoom = [maker = m_config.mediaRoom, playback](
                             const voice::MediaRoomOptions& options) { return maker(options, playback); };
    }
    voice::LocalVoice* localVoice = m_localVoice.get();
    parts.acquireSendStream = [localVoice](QString* error) -> std::shared_ptr<voice::LocalSendStream> {
        return voice::CaptureSendStream::open(localVoice, error);
    };
    sound::CuePlayer* cues = m_cues.get();
    parts.playCue = [cues](voice::VoiceCue cue) { cues->play(cueOf(cue)); };
    AppStore* store = m_store.get();
    // The store transition receives the tones to stop and the leave cue as two separate callbacks,
    // so it needs no knowledge of the cue player.
    parts.leaveRoom = [store, cues] {
        leaveVoiceRoom(*store,
            VoiceCues { [cues] {
                           cues->stopRingLoop();
                           cues->stopRingbackLoop();
                       },
                [cues] { cues->play(sound::Cue::LeaveVoice); } });
    };
    parts.log = [](const QString& text) { qCInfo(lcVoice).noquote() << text; };
    m_voice = std::make_unique<voice::VoiceSession>(std::move(parts));
    voice::VoiceSession* session = m_voice.get();
    // The subscription below reports later changes only, so the current generation is handed over
    // first.
    session->setNodeGeneration(nodes->nodeGeneration());
    // The node list outlives the session, so the returned function is kept and the destructor uses
    // it to end the subscription before the captured session pointer dangles.
    m_unsubscribeVoiceNodes
        = nodes->onNodesChanged([session, nodes] { session->setNodeGeneration(nodes->nodeGeneration()); });
}

voice::AudioBackend* ClientRoot::audioBackend()
{
    // The flag is set before the factory runs and is separate from the pointer, so a factory that
    // returns null is not tried again; later calls keep returning null.
    if (!m_audioBackendTried) {
        m_audioBackendTried = true;
        if (m_config.audioBackend)
            m_audioBackend = m_config.audioBackend();
    }
    return m_audioBackend.get();
}

void ClientRoot::watchKeysOf(QObject* window)
{
    // One filter serves all watched windows. Passing the same window twice does no harm, as Qt
    // moves an installed filter instead of adding it again.
    if (!m_keyFilter)
        m_keyFilter = std::make_unique<voice::WindowKeyFilter>(m_voiceKeys.get());
    window->installEventFilter(m_keyFilter.get());
}

ClientRoot::~ClientRoot()
{
    // This body runs before any member is destroyed, so the node list, the store and its storage
    // are all still usable here.
    if (m_unsubscribeVoiceNodes)
        m_unsubscribeVoiceNodes();
    m_store->flush();
}

void ClientRoot::start()
{
    m_boot->start();
}

void ClientRoot::restartFromStoredState()
{
    // Everything held in memory goes, the realtime connection and its cursor with it (a resync
    // from that cursor would be refused again); what is stored comes back; then the session check
    // replaces the user record, which reopens the connection with a fresh identification, and the
    // sign-in refreshes run. The user stays on screen meanwhile: no sign-in form flashes up.
    m_store->flush();
    // The connection stops and its cursor is dropped before the state is replaced, so the reset
    // does not happen under a running connection.
    m_gateway->stop();
    m_gateway->forgetCursor();
    // Starting from a default AppState means each field outside the persisted subset falls back to
    // its initial value.
    AppState fresh = mergeStoredState(AppState {}, persistedSubset(m_store->state()));
    // Carried over by hand. Besides keeping the main screen up, this stops the store's change
    // handler from seeing a sign-out and releasing the microphone.
    fresh.currentUser = m_store->state().currentUser;
    m_store->apply(std::move(fresh));
    // Comes last because restart() expects the in-memory state to be discarded already.
    m_boot->restart();
}

QString ClientRoot::serviceUrl() const
{
    // A default-constructed QUrl fails this test, so an unset address falls back to the build
    // setting.
    if (m_config.serviceUrl.isValid() && !m_config.serviceUrl.isEmpty())
        return m_config.serviceUrl.toString();
    return QString::fromLatin1(build::defaultBaseUrl);
}

QString ClientRoot::version() const
{
    return QString::fromLatin1(build::version);
}

QString ClientRoot::websiteUrl() const
{
    QString url = QString::fromLatin1(build::websiteUrl);
    // Removes every trailing slash, so "site//" becomes "site" and a path can be appended with a
    // single slash. The loop also ends on an empty string.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

void ClientRoot::setLanguage(const QString& language)
{
    // Only the store is written; the translator follows through the changed connection made in the
    // constructor, and choosing the current language again does not reload it.
    m_store->update(client::setLanguage, i18n::normalizedLanguage(language));
}

} // namespace vemra::client
