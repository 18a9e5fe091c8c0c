#pragma once

// AppState: the whole client state as one plain value. Every collection is an immutable slice
// held by std::shared_ptr<const …>; copying the state copies pointers, and `==` compares slices by
// identity (records and scalars by value). An id field that is empty means "none".

#include "state/records.h"

#include <QJsonObject>

namespace vemra::client {

struct AppState {
    Shared<CurrentUser> currentUser; // null: signed out
    QString viewProfileId;
    List<ServerPtr> servers = emptyList<ServerPtr>();
    QString activeServerId; // empty: home (friends and DMs)
    QString activeRoom;
    Map<List<MemberRecord>> serverMembers = emptyMap<List<MemberRecord>>();
    Map<List<RoleRecord>> serverRoles = emptyMap<List<RoleRecord>>();
    Map<QMap<QString, TypingEntry>> typingUsers = emptyMap<QMap<QString, TypingEntry>>();
    Map<List<ForumPostPtr>> forumPosts = emptyMap<List<ForumPostPtr>>();
    Map<List<ForumTagRecord>> forumTags = emptyMap<List<ForumTagRecord>>();
    Map<bool> forumHasMore = emptyMap<bool>();
    Map<bool> forumLoading = emptyMap<bool>();
    Map<bool> forumError = emptyMap<bool>();
    List<VoiceUser> usersInRoom = emptyList<VoiceUser>();
    Map<VoiceStateEntry> globalVoiceStates = emptyMap<VoiceStateEntry>();
    Map<bool> speakingUsers = emptyMap<bool>();
    List<MessagePtr> messages = emptyList<MessagePtr>();
    Map<bool> historyLoadedAll = emptyMap<bool>();
    Map<List<PinnedMessageRecord>> pinnedMessages = emptyMap<List<PinnedMessageRecord>>();
    Map<qint64> lastRead = emptyMap<qint64>();
    Map<int> unreadCounts = emptyMap<int>();
    Map<QMap<QString, qint64>> roomReads = emptyMap<QMap<QString, qint64>>();
    Shared<SendWsMessage> sendWsMessage; // null while no gateway connection is open
    List<FriendProfile> friendProfiles = emptyList<FriendProfile>();
    List<FriendRequestEntry> friendRequests = emptyList<FriendRequestEntry>();
    Map<RecentDmEntry> recentDms = emptyMap<RecentDmEntry>();
    List<QJsonObject> serverInvites = emptyList<QJsonObject>(); // the service's invite objects as given
    List<ToastRecord> toasts = emptyList<ToastRecord>();
    QString myStatus = QStringLiteral("online");
    QString myActivity;
    QString myCustomStatus;
    Map<UserStatusEntry> userStatuses = emptyMap<UserStatusEntry>();
    QString language = QStringLiteral("ru");
    Map<double> userVolumes = emptyMap<double>();
    QString closeBehavior = QStringLiteral("tray");
    bool autostart = false;
    AudioSettings audioSettings;
    bool micMuted = false;
    bool soundEnabled = true;
    bool showCallButton = true;
    Map<bool> mutedRooms = emptyMap<bool>();
    Shared<VoiceConnection> voiceConnection;
    Shared<IncomingCallRecord> incomingCall;
    Shared<OutgoingCallRecord> outgoingCall;
    QString activeCallDm;
    bool deafened = false;
    List<QString> knownRoomIds = emptyList<QString>();
    Map<QString> lastRoomByServer = emptyMap<QString>();
    Map<QString> drafts = emptyMap<QString>();
    Hotkeys hotkeys;
    List<ServerFolder> serverFolders = emptyList<ServerFolder>();
    QString pendingScrollTo;

    bool operator==(const AppState&) const = default;
};

// The signed-in user's id, or empty when signed out.
inline QString currentUserId(const AppState& state)
{
    return state.currentUser ? state.currentUser->id : QString();
}

// Room ids.
bool isDmRoomId(const QString& roomId);
QString dmRoomId(const QString& userA, const QString& userB);
// The DM partner of `myId` in a DM room id, or empty.
QString dmPartnerId(const QString& roomId, const QString& myId);

// Selectors.
ServerPtr activeServer(const AppState& state);
// The active server's channels, or the one shared empty list.
List<ChannelRecord> activeChannels(const AppState& state);
ServerPtr findServer(const AppState& state, const QString& serverId);
// The server whose channels hold `channelId`, with the channel; {null, null} when none does.
struct ChannelLocation {
    ServerPtr server;
    const ChannelRecord* channel = nullptr;
};
ChannelLocation findChannel(const AppState& state, const QString& channelId);
struct ForumPostLocation {
    QString channelId;
    QString serverId;
};
std::optional<ForumPostLocation> forumChannelOf(const AppState& state, const QString& postId);

// The compact layout: a window narrower than 768 pixels, or a `mobile` address parameter.
constexpr int compactLayoutWidth = 768;
inline bool isCompactLayout(int windowWidth, bool mobileParameter)
{
    return mobileParameter || windowWidth < compactLayoutWidth;
}

} // namespace vemra::client
