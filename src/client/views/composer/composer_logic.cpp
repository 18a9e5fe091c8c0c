/*
 * Computes the composer's suggestions, reply preview and GIF tab content from the values passed
 * in, with no state kept but one compiled pattern. suggestionRequest() reads the last piece of the
 * text, suggestionCandidates() looks it up in the store's state, and applySuggestion() replaces
 * that same piece, so the first and the last must split the text alike.
 */
#include "views/composer/composer_logic.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace vemra::client::composer {

namespace {

const QRegularExpression& whitespaceRuns()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

QString memberShownName(const MemberRecord& member)
{
    return member.serverNick.isEmpty() ? member.name : member.serverNick;
}

} // namespace

std::optional<SuggestionRequest> suggestionRequest(const QString& text)
{
    // Splitting an empty text still gives one empty piece, so constLast() has something to return.
    // "hi @an" gives prefix "@" and query "an"; "hi @" stops at the length check.
    const QStringList pieces = text.split(whitespaceRuns());
    const QString& last = pieces.constLast();
    if (last.size() <= 1)
        return std::nullopt;
    const QChar first = last.front();
    if (first != QLatin1Char('@') && first != QLatin1Char('#'))
        return std::nullopt;
    return SuggestionRequest { QString(first), last.mid(1) };
}

std::vector<SuggestionCandidate> suggestionCandidates(const AppState& state, const SuggestionRequest& request)
{
    std::vector<SuggestionCandidate> out;
    // Both the limit and the name filter live here, so every source of candidates obeys them.
    const auto offer = [&](SuggestionCandidate candidate) {
        if (out.size() < std::size_t(maxSuggestions) && candidate.name.contains(request.query, Qt::CaseInsensitive))
            out.push_back(std::move(candidate));
    };
    const auto offerMe = [&] {
        if (state.currentUser)
            offer({ state.currentUser->id, state.currentUser->name, state.currentUser->avatar,
                state.currentUser->avatarFrame });
    };

    if (request.prefix == QLatin1String("@")) {
        if (state.activeServerId.isEmpty()) {
            offerMe();
            return out;
        }
        // The list is null when the server has no entry, and then only the current user is
        // offered.
        const List<MemberRecord> members = state.serverMembers->value(state.activeServerId);
        bool holdsMe = false;
        if (members) {
            for (const MemberRecord& member : *members) {
                // Noted even if the query does not match: a user listed under a server nick must
                // not be offered again under the account name.
                holdsMe = holdsMe || (state.currentUser && member.id == state.currentUser->id);
                offer({ member.id, memberShownName(member), member.avatar, member.avatarFrame });
            }
        }
        if (!holdsMe)
            offerMe();
        return out;
    }

    if (request.prefix == QLatin1String("#") && !state.activeServerId.isEmpty()) {
        for (const ChannelRecord& channel : *activeChannels(state))
            offer({ channel.id, channel.name, {}, {} });
    }
    return out;
}

QString applySuggestion(const QString& text, const QString& prefix, const QString& name)
{
    QStringList pieces = text.split(whitespaceRuns());
    // Picking "Anna" for "hi  @an" gives "hi @Anna ". The trailing space leaves an empty last
    // piece, so the next suggestionRequest() finds nothing.
    pieces.last() = prefix + name + QLatin1Char(' ');
    return pieces.join(QLatin1Char(' '));
}

QString replyPreview(const QString& text)
{
    return text.left(replyPreviewLength);
}

GifAnswer parseGifAnswer(const QJsonObject& answer)
{
    GifAnswer out;
    // A missing key reads as undefined, which differs from false and so counts as configured.
    out.configured = answer.value(QLatin1String("configured")) != QJsonValue(false);
    const auto text = [](const QJsonObject& gif, QLatin1String key) {
        // With the default six digits 1234567 would become "1.23457e+06"; 17 digits keep it as
        // "1234567".
        const QJsonValue value = gif.value(key);
        // Ids may come as numbers from some sources.
        return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
    };
    for (const QJsonValue& item : answer.value(QLatin1String("gifs")).toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject gif = item.toObject();
        out.gifs.push_back({ text(gif, QLatin1String("id")), text(gif, QLatin1String("preview")),
            text(gif, QLatin1String("title")), text(gif, QLatin1String("url")) });
    }
    return out;
}

QString gifStatusText(bool loading, bool failed, bool configured, bool hasResults)
{
    // The order decides: a running search hides an earlier failure, and a failure is reported even
    // if results are present.
    if (loading)
        return {};
    if (failed)
        return QStringLiteral("Не удалось загрузить гифки. Попробуйте позже.");
    if (hasResults)
        return {};
    return configured ? QStringLiteral("Ничего не найдено")
                      : QStringLiteral("Гифок пока нет — их добавляет команда проекта.");
}

} // namespace vemra::client::composer
