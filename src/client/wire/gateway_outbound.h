#pragma once

// Builders of the messages the client sends on the gateway connections. Each returns the one JSON
// object of a frame; optional fields are left out rather than sent empty where the service tells
// "absent" from "empty" (`reply_to`, `calls_disabled`).

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace vemra::client::wire::outbound {

struct ReadMark {
    QString roomId;
    qint64 timestamp = 0;
};

// Both connections: the first frame after opening. No token is sent as JSON null.
QJsonObject identify(const std::optional<QString>& token);

// Main connection.
QJsonObject ping();
QJsonObject resync(qint64 lastSeq);
QJsonObject syncReads(const std::vector<ReadMark>& reads);
// `callsDisabled` is given on identification and re-announcement, left out on a plain status change.
QJsonObject setStatus(const QString& status, std::optional<bool> callsDisabled = std::nullopt);
QJsonObject setActivity(const QString& activity);
QJsonObject setCustomStatus(const QString& customStatus);
QJsonObject typing(const QString& channelId);
// An empty `replyTo` is left out.
QJsonObject chatMessage(const QString& channelId, const QString& text, const QString& replyTo = {});
QJsonObject editMessage(const QString& messageId, const QString& newText);
QJsonObject deleteMessage(const QString& messageId);
QJsonObject messageRead(const QString& channelId, qint64 timestamp);
QJsonObject callOffer(const QString& channelId);
QJsonObject callAccept(const QString& channelId);
QJsonObject callDecline(const QString& channelId);
QJsonObject callCancel(const QString& channelId);
QJsonObject callEnd(const QString& channelId);

// Voice connection.
// Posted into the room the voice connection has joined, so it names no channel.
QJsonObject voiceChatMessage(const QString& text, const QString& replyTo = {});
QJsonObject joinRoom(const QString& roomId);
QJsonObject leaveRoom();
QJsonObject offer(const QString& target, const QString& sender, const QString& sdp);
QJsonObject answer(const QString& target, const QString& sender, const QString& sdp);
// `candidate` is the ICE candidate object itself; it travels as JSON text inside the message.
QJsonObject iceCandidate(const QString& target, const QString& sender, const QJsonObject& candidate);

} // namespace vemra::client::wire::outbound
