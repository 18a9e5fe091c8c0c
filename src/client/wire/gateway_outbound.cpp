/*
 * Builds the JSON objects the client sends on its gateway connections. Each builder goes through
 * `typed`, directly or by way of `withChannel` or `peerSignal`, which writes the message name
 * under `type` and then the given fields. Builders with optional or extra fields insert them into
 * the returned object afterwards. Nothing here sends, checks or stores anything, so ids and texts
 * go out as the caller gave them.
 */
#include "wire/gateway_outbound.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vemra::client::wire::outbound {

namespace {

// The fields are inserted after `type`, and inserting an existing key replaces its value, so no
// field may itself be called "type".
QJsonObject typed(const char* type, std::initializer_list<std::pair<QString, QJsonValue>> fields = {})
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), QString::fromLatin1(type));
    for (const auto& [key, value] : fields)
        o.insert(key, value);
    return o;
}

QJsonObject withChannel(const char* type, const QString& channelId)
{
    return typed(type, { { QStringLiteral("channel_id"), channelId } });
}

// Common part of the three peer messages: who the signal is for and who it comes from. The caller
// adds the payload.
QJsonObject peerSignal(const char* type, const QString& target, const QString& sender)
{
    return typed(type, { { QStringLiteral("target"), target }, { QStringLiteral("sender"), sender } });
}

} // namespace

QJsonObject identify(const std::optional<QString>& token)
{
    // The `token` key is present in both cases. A missing token becomes null, while an empty but
    // present one goes out as "".
    return typed(
        "Identify", { { QStringLiteral("token"), token ? QJsonValue(*token) : QJsonValue(QJsonValue::Null) } });
}

QJsonObject ping()
{
    return typed("Ping");
}

QJsonObject resync(qint64 lastSeq)
{
    return typed("Resync", { { QStringLiteral("last_seq"), lastSeq } });
}

QJsonObject syncReads(const std::vector<ReadMark>& reads)
{
    QJsonArray list;
    // Each mark is keyed by `room_id`, whereas the single `messageRead` uses `channel_id`. With no
    // marks the frame still carries an empty `reads` array.
    for (const ReadMark& mark : reads)
        list.append(QJsonObject {
            { QStringLiteral("room_id"), mark.roomId }, { QStringLiteral("timestamp"), mark.timestamp } });
    return typed("SyncReads", { { QStringLiteral("reads"), list } });
}

QJsonObject setStatus(const QString& status, std::optional<bool> callsDisabled)
{
    QJsonObject o = typed("SetStatus", { { QStringLiteral("status"), status } });
    // Tests whether a value was given, not whether it is true, so an explicit false is still sent.
    if (callsDisabled)
        o.insert(QStringLiteral("calls_disabled"), *callsDisabled);
    return o;
}

QJsonObject setActivity(const QString& activity)
{
    return typed("SetActivity", { { QStringLiteral("activity"), activity } });
}

QJsonObject setCustomStatus(const QString& customStatus)
{
    return typed("SetCustomStatus", { { QStringLiteral("custom_status"), customStatus } });
}

QJsonObject typing(const QString& channelId)
{
    return withChannel("Typing", channelId);
}

QJsonObject chatMessage(const QString& channelId, const QString& text, const QString& replyTo)
{
    QJsonObject o
        = typed("ChatMessage", { { QStringLiteral("channel_id"), channelId }, { QStringLiteral("text"), text } });
    // A message that is not a reply carries no `reply_to` key at all.
    if (!replyTo.isEmpty())
        o.insert(QStringLiteral("reply_to"), replyTo);
    return o;
}

QJsonObject editMessage(const QString& messageId, const QString& newText)
{
    return typed(
        "EditMessage", { { QStringLiteral("message_id"), messageId }, { QStringLiteral("new_text"), newText } });
}

QJsonObject deleteMessage(const QString& messageId)
{
    return typed("DeleteMessage", { { QStringLiteral("message_id"), messageId } });
}

QJsonObject messageRead(const QString& channelId, qint64 timestamp)
{
    return typed(
        "MessageRead", { { QStringLiteral("channel_id"), channelId }, { QStringLiteral("timestamp"), timestamp } });
}

QJsonObject callOffer(const QString& channelId)
{
    return withChannel("CallOffer", channelId);
}
QJsonObject callAccept(const QString& channelId)
{
    return withChannel("CallAccept", channelId);
}
QJsonObject callDecline(const QString& channelId)
{
    return withChannel("CallDecline", channelId);
}
QJsonObject callCancel(const QString& channelId)
{
    return withChannel("CallCancel", channelId);
}
QJsonObject callEnd(const QString& channelId)
{
    return withChannel("CallEnd", channelId);
}

// Uses the same `type` as `chatMessage`; the missing `channel_id` is what sets it apart, so it
// belongs on the voice connection only.
QJsonObject voiceChatMessage(const QString& text, const QString& replyTo)
{
    QJsonObject o = typed("ChatMessage", { { QStringLiteral("text"), text } });
    if (!replyTo.isEmpty())
        o.insert(QStringLiteral("reply_to"), replyTo);
    return o;
}

QJsonObject joinRoom(const QString& roomId)
{
    return typed("JoinRoom", { { QStringLiteral("room_id"), roomId } });
}

QJsonObject leaveRoom()
{
    return typed("LeaveRoom");
}

QJsonObject offer(const QString& target, const QString& sender, const QString& sdp)
{
    QJsonObject o = peerSignal("Offer", target, sender);
    o.insert(QStringLiteral("sdp"), sdp);
    return o;
}

QJsonObject answer(const QString& target, const QString& sender, const QString& sdp)
{
    QJsonObject o = peerSignal("Answer", target, sender);
    o.insert(QStringLiteral("sdp"), sdp);
    return o;
}

QJsonObject iceCandidate(const QString& target, const QString& sender, const QJsonObject& candidate)
{
    QJsonObject o = peerSignal("IceCandidate", target, sender);
    // The object is written as compact JSON and sent as a string, so {"a":1} travels as
    // "{\"a\":1}". `IceCandidate::fromJson` on the voice side parses the same form back.
    o.insert(QStringLiteral("candidate"), QString::fromUtf8(QJsonDocument(candidate).toJson(QJsonDocument::Compact)));
    return o;
}

} // namespace vemra::client::wire::outbound
