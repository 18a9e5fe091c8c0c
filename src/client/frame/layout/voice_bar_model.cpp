/*
 * Derives what the voice bar shows from the joined voice room in the app state. A refresh builds a
 * new View, resolves its names from the servers, or from friends and recent DMs for a call, and
 * swaps it in with one changed signal for all the bar's data when it differs. openRoom() works
 * from that held View.
 */
#include "frame/layout/voice_bar_model.h"

#include "common/picture_address.h"
#include "state/app_store.h"

#include <tuple>

namespace vemra::client::layout {

namespace {

auto voiceBarInputs(const AppState& s)
{
    return std::tie(s.voiceConnection, s.servers, s.friendProfiles, s.recentDms, s.micMuted, s.deafened, s.currentUser);
}

} // namespace

VoiceBarModel::VoiceBarModel(QObject* parent)
    : QObject(parent)
{ }

VoiceBarModel::~VoiceBarModel() = default;

void VoiceBarModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    attach(client ? client->store() : nullptr);
    Q_EMIT clientChanged();
}

void VoiceBarModel::attach(AppStore* store)
{
    QObject::disconnect(m_connection);
    m_store = store;
    if (store)
        m_connection = connect(store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
            if (voiceBarInputs(old) != voiceBarInputs(now))
                refresh(now);
        });
    refresh(store ? store->state() : AppState {});
}

void VoiceBarModel::refresh(const AppState& state)
{
    // With no room joined the View stays at its defaults, mute flags included, so toggling the
    // microphone then emits nothing.
    View view;
    if (state.voiceConnection && !state.voiceConnection->roomId.isEmpty()) {
        view.roomId = state.voiceConnection->roomId;
        view.serverId = state.voiceConnection->serverId;
        view.isCall = view.serverId.isEmpty();
        view.micMuted = state.micMuted;
        view.deafened = state.deafened;
        if (view.isCall) {
            // The other party is worked out from the DM room id and the user's own id; an empty
            // answer matches nobody below, leaving the partner fields empty.
            const QString other = dmPartnerId(view.roomId, currentUserId(state));
            for (const FriendProfile& f : *state.friendProfiles)
                if (f.id == other && !other.isEmpty()) {
                    view.partnerName = f.name;
                    view.partnerAvatar = pictureAddressOrEmpty(f.avatar);
                    view.partnerFrame = f.avatarFrame;
                }
            const auto dm = state.recentDms->constFind(other);
            // Recent DMs step in when no friend gave a name. They replace name, avatar and frame
            // together, so the three come from one source.
            if (view.partnerName.isEmpty() && !other.isEmpty() && dm != state.recentDms->constEnd()) {
                view.partnerName = dm->name;
                view.partnerAvatar = pictureAddressOrEmpty(dm->avatar);
                view.partnerFrame = dm->avatarFrame;
            }
        } else {
            for (const ServerPtr& server : *state.servers) {
                if (server->id != view.serverId)
                    continue;
                view.serverName = server->name;
                for (const ChannelRecord& channel : *server->channels)
                    if (channel.id == view.roomId)
                        view.channelName = channel.name;
            }
        }
    }
    if (view == m_view)
        return;
    m_view = std::move(view);
    Q_EMIT changed();
}

void VoiceBarModel::openRoom()
{
    if (!m_store || m_view.roomId.isEmpty())
        return;
    if (m_view.isCall) {
        m_store->openDM(m_view.roomId);
        return;
    }
    // contentRoute looks the room up in the active server, so setting the room alone would not
    // lead to this channel while another server is active.
    m_store->setActiveServer(m_view.serverId);
    m_store->setActiveRoom(m_view.roomId);
}

} // namespace vemra::client::layout
