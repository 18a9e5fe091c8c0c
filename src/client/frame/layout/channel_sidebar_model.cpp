#include "frame/layout/channel_sidebar_model.h"

#include "common/picture_address.h"
#include "community/permissions.h"
#include "frame/client_root.h"
#include "frame/layout/layout_rules.h"
#include "messages/read_state.h"
#include "state/app_store.h"

#include <QMultiMap>
#include <algorithm>
#include <optional>
#include <tuple>

namespace vemra::client::layout {

namespace {

auto sidebarInputs(const AppState& s)
{
    return std::tie(s.servers, s.activeServerId, s.activeRoom, s.messages, s.lastRead, s.unreadCounts, s.forumPosts,
        s.currentUser, s.globalVoiceStates);
}

} // namespace

void ChannelListModel::setRows(std::vector<Row> rows)
{
    syncRows(m_rows, std::move(rows), &ChannelListModel::roleData);
}

int ChannelListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return roleData(m_rows[static_cast<std::size_t>(index.row())], role);
}

QVariant ChannelListModel::roleData(const Row& row, int role)
{
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
        return row.name;
    case TypeRole:
        return row.type;
    case LockedRole:
        return row.locked;
    case UnreadRole:
        return row.unread;
    case BadgeTextRole:
        return row.badgeText;
    case ActiveRole:
        return row.active;
    case PeopleRole:
        return row.people;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {
        { IdRole, "channelId" },
        { NameRole, "name" },
        { TypeRole, "type" },
        { LockedRole, "locked" },
        { UnreadRole, "unread" },
        { BadgeTextRole, "badgeText" },
        { ActiveRole, "active" },
        { PeopleRole, "people" },
    };
}

ChannelSidebarModel::ChannelSidebarModel(QObject* parent)
    : QObject(parent)
    , m_text(new ChannelListModel(this))
    , m_voice(new ChannelListModel(this))
    , m_forum(new ChannelListModel(this))
{ }

ChannelSidebarModel::~ChannelSidebarModel() = default;

void ChannelSidebarModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    m_client = client;
    attach(client ? client->store() : nullptr);
    Q_EMIT clientChanged();
}

void ChannelSidebarModel::attach(AppStore* store)
{
    QObject::disconnect(m_connection);
    m_store = store;
    if (store) {
        m_connection = connect(store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
            if (sidebarInputs(old) != sidebarInputs(now))
                refresh(now);
        });
    }
    refresh(store ? store->state() : AppState {});
}

void ChannelSidebarModel::setPageServerId(const QString& serverId)
{
    if (m_pageServerId == serverId)
        return;
    m_pageServerId = serverId;
    refresh(m_store ? m_store->state() : AppState {});
    Q_EMIT pageServerIdChanged();
}

void ChannelSidebarModel::refresh(const AppState& state)
{
    const ServerPtr server = m_pageServerId.isEmpty() ? activeServer(state) : findServer(state, m_pageServerId);
    const QString me = state.currentUser ? state.currentUser->id : QString();

    Header header;
    std::vector<ChannelListModel::Row> text;
    std::vector<ChannelListModel::Row> voice;
    std::vector<ChannelListModel::Row> forum;
    if (server) {
        header.serverId = server->id;
        header.name = server->name;
        header.badge = server->badge;
        header.banner = pictureAddressOrEmpty(server->banner);
        header.manages = layout::managesChannels(*server, me);
        header.baseRole = permissions::baseRole(*server, me);

        // Who sits in which room, gathered once for all the voice channels, in name order.
        QMultiMap<QString, QVariantMap> seated;
        for (auto it = state.globalVoiceStates->cbegin(); it != state.globalVoiceStates->cend(); ++it)
            seated.insert(it->roomId,
                QVariantMap { { QStringLiteral("id"), it.key() }, { QStringLiteral("name"), it->name },
                    { QStringLiteral("avatar"), pictureAddressOrEmpty(it->avatar) },
                    { QStringLiteral("frame"), it->frame } });

        // The table scans the message list once; a server without text or forum channels needs none.
        std::optional<UnreadTable> unread;
        const auto post = forumChannelOf(state, state.activeRoom);
        for (const ChannelRecord& channel : *server->channels) {
            ChannelListModel::Row row;
            row.id = channel.id;
            row.name = channel.name;
            row.type = channel.type;
            row.active = channel.id == state.activeRoom;
            if (channel.type == QLatin1String("voice")) {
                row.locked = speakLocked(*server, channel, me);
                QList<QVariantMap> people = seated.values(channel.id);
                std::sort(people.begin(), people.end(), [](const QVariantMap& a, const QVariantMap& b) {
                    return a.value(QStringLiteral("name"))
                               .toString()
                               .localeAwareCompare(b.value(QStringLiteral("name")).toString())
                        < 0;
                });
                for (QVariantMap& person : people)
                    row.people.append(std::move(person));
                voice.push_back(std::move(row));
                continue;
            }
            if (channel.type != QLatin1String("text") && channel.type != QLatin1String("forum"))
                continue;
            if (!unread)
                unread.emplace(state);
            row.locked = writeLocked(*server, channel, me);
            if (channel.type == QLatin1String("text")) {
                row.unread = unread->textChannelBadge(channel.id);
                row.badgeText = row.unread > 0 ? channelBadgeText(row.unread) : QString();
                text.push_back(std::move(row));
            } else {
                row.unread = unread->forumChannelBadge(channel.id);
                row.badgeText = row.unread > 0 ? channelBadgeText(row.unread) : QString();
                row.active = row.active || (post && post->channelId == channel.id);
                forum.push_back(std::move(row));
            }
        }
        header.showForums = !forum.empty() || header.manages;
    }

    m_text->setRows(std::move(text));
    m_voice->setRows(std::move(voice));
    m_forum->setRows(std::move(forum));
    if (!(header == m_header)) {
        m_header = std::move(header);
        Q_EMIT headerChanged();
    }
}

} // namespace vemra::client::layout
