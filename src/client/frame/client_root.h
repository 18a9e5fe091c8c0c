#pragma once

#include "account/session.h"
#include "community/community_actions.h"
#include "community/moderation_actions.h"
#include "community/server_actions.h"
#include "frame/boot_flow.h"
#include "frame/sign_in_form.h"
#include "i18n/translator.h"
#include "sound/cue_player.h"
#include "state/store_binding.h"
#include "voice/capture.h"
#include "voice/media_room.h"
#include "voice/voice_session.h"
#include "wire/connection_status.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vemra::host {
class HostBridge;
}

namespace vemra::client {

class AppStore;
class ChatNotifications;
class MessageActions;
class MessageCue;
class RealtimeHandlers;
class SqliteKeyValueStorage;

namespace net {
class Api;
class ApiClient;
class NodeList;
class SecretStore;
class TokenStore;
} // namespace net

namespace wire {
class Gateway;
}

namespace voice {
class LocalVoice;
class OutputRouter;
class SharedCapture;
class VoiceKeys;
class WindowKeyFilter;
} // namespace voice

// What the client is started with: the service's base URL (empty: the build setting), the folder
// for its stored state, and the desktop host, which is absent (null) outside the desktop host, in
// tests and headless runs. Every host call is made only when the host is present.
struct ClientConfig {
    QUrl serviceUrl;
    QString dataDir;
    host::HostBridge* host = nullptr;
    // Where the session token is kept besides the owner-only file in the data folder. Unset: the
    // operating system's credential store; null: the file alone.
    std::optional<std::shared_ptr<net::SecretStore>> secrets;
    // Makes where the sound cues are heard, at the first cue. Unset: the session's sound server.
    sound::CuePlayer::OutputFactory cueOutput;
    // Makes the media stack (microphone, devices, remote sound) at the first voice join, microphone
    // test or sound settings. Unset: no microphone and no device lists.
    voice::AudioBackendFactory audioBackend;
    // Makes a media-server room for each connect of the voice session, playing through the media
    // stack's output. Unset: the program has no media-server client and voice rooms stay on the
    // voice socket.
    voice::MediaRoomMaker mediaRoom;
};

// The client's composition root: owns the client's long-lived objects and is what the QML root
// sees as `Client`. Construction restores the persisted store; start() runs the boot flow (the
// realtime connection, host integration, node watch and session check). Destruction writes a
// pending store change and drops every running step's outcome.
class ClientRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serviceUrl READ serviceUrl CONSTANT)
    Q_PROPERTY(QString dataDir READ dataDir CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(bool insideHost READ insideHost CONSTANT)
    Q_PROPERTY(vemra::client::StoreBinding* store READ storeBinding CONSTANT)
    Q_PROPERTY(vemra::client::Session* session READ session CONSTANT)
    Q_PROPERTY(vemra::client::SignInForm* signIn READ signInForm CONSTANT)
    Q_PROPERTY(vemra::client::i18n::Translator* i18n READ translator CONSTANT)
    Q_PROPERTY(vemra::client::BootFlow* boot READ boot CONSTANT)
    // The actions of servers, friends and presence, for the views that run them.
    Q_PROPERTY(vemra::client::CommunityActions* community READ community CONSTANT)
    // What the main screen tells about the realtime connection.
    Q_PROPERTY(vemra::client::wire::ConnectionStatus* connection READ connection CONSTANT)
    // The actions on servers, channels, folders and invitations.
    Q_PROPERTY(vemra::client::ServerActions* servers READ servers CONSTANT)
    Q_PROPERTY(vemra::client::ModerationActions* moderation READ moderation CONSTANT)
    // The voice room the user is in: mute, deafen, volumes, leaving.
    Q_PROPERTY(vemra::client::voice::VoiceSession* voice READ voice CONSTANT)
public:
    explicit ClientRoot(ClientConfig config, QObject* parent = nullptr);
    ~ClientRoot() override;

    void start();

    QString serviceUrl() const;
    QString dataDir() const { return m_config.dataDir; }
    QString version() const;
    QString websiteUrl() const;
    bool insideHost() const { return m_config.host != nullptr; }
    host::HostBridge* host() const { return m_config.host; }

    QNetworkAccessManager* network() const { return m_network.get(); }
    net::NodeList* nodes() const { return m_nodes.get(); }
    net::TokenStore* tokens() const { return m_tokens.get(); }
    net::ApiClient* apiClient() const { return m_apiClient.get(); }
    net::Api& api() const { return *m_api; }
    AppStore* store() const { return m_store.get(); }
    StoreBinding* storeBinding() const { return m_binding.get(); }
    i18n::Translator* translator() const { return m_translator.get(); }
    Session* session() const { return m_session.get(); }
    wire::Gateway* gateway() const { return m_gateway.get(); }
    wire::ConnectionStatus* connection() const { return m_connection.get(); }
    MessageActions* messages() const { return m_messages.get(); }
    CommunityActions* community() const { return m_community.get(); }
    ServerActions* servers() const { return m_servers.get(); }
    ModerationActions* moderation() const { return m_moderation.get(); }
    BootFlow* boot() const { return m_boot.get(); }
    sound::CuePlayer* cues() const { return m_cues.get(); }
    ChatNotifications* notifications() const { return m_notifications.get(); }
    SignInForm* signInForm() const { return m_signIn.get(); }
    voice::VoiceSession* voice() const { return m_voice.get(); }

    // The media stack, made at the first call (null when it cannot be had); the shared microphone.
    voice::AudioBackend* audioBackend();
    voice::SharedCapture* sharedCapture() const { return m_sharedCapture.get(); }
    voice::LocalVoice* localVoice() const { return m_localVoice.get(); }
    voice::VoiceKeys* voiceKeys() const { return m_voiceKeys.get(); }
    // Push-to-talk and the voice hotkeys take the keys this window (or object) receives.
    void watchKeysOf(QObject* window);

    // The interface language ("ru" or "en"), kept in the store.
    Q_INVOKABLE void setLanguage(const QString& language);

private:
    ClientConfig m_config;
    // Declared in the order they are built; they go in the reverse order.
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<net::NodeList> m_nodes;
    std::unique_ptr<net::TokenStore> m_tokens;
    std::unique_ptr<net::ApiClient> m_apiClient;
    std::unique_ptr<net::Api> m_api;
    std::unique_ptr<SqliteKeyValueStorage> m_storage;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<StoreBinding> m_binding;
    std::unique_ptr<i18n::Translator> m_translator;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SignInForm> m_signIn;
    std::unique_ptr<sound::CuePlayer> m_cues;
    std::unique_ptr<MessageCue> m_messageCue;
    // Before the message actions that point at it, so that it goes after them.
    std::unique_ptr<ChatNotifications> m_notifications;
    std::unique_ptr<MessageActions> m_messages;
    std::unique_ptr<CommunityActions> m_community;
    std::unique_ptr<ServerActions> m_servers;
    std::unique_ptr<ModerationActions> m_moderation;
    std::unique_ptr<wire::Gateway> m_gateway;
    std::unique_ptr<wire::ConnectionStatus> m_connection;
    std::unique_ptr<RealtimeHandlers> m_dispatch;
    std::unique_ptr<BootFlow> m_boot;
    bool m_audioBackendTried = false;
    std::unique_ptr<voice::AudioBackend> m_audioBackend;
    std::unique_ptr<voice::SharedCapture> m_sharedCapture;
    std::unique_ptr<voice::LocalVoice> m_localVoice;
    std::unique_ptr<voice::OutputRouter> m_outputRouter;
    std::unique_ptr<voice::VoiceKeys> m_voiceKeys;
    std::unique_ptr<voice::WindowKeyFilter> m_keyFilter;
    std::unique_ptr<voice::QtVoiceClock> m_voiceClock;
    std::unique_ptr<voice::VoiceSession> m_voice;
    std::function<void()> m_unsubscribeVoiceNodes;

    // The service no longer holds the events since our cursor: start over from what is stored.
    void restartFromStoredState();
    void createVoiceSession();
};

} // namespace vemra::client
