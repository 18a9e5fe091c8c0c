#pragma once

// The composer's rules that need no view: the text limit, what may be sent, the "@"/"#"
// suggestion request and its candidates, applying a picked candidate, and the typing-notice
// throttle. All pure; ComposerModel wires them to the store.

#include "state/app_state.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace vemra::client::composer {

constexpr int maxTextLength = 500;
constexpr int maxSuggestions = 6;
constexpr qint64 typingIntervalMs = 2500;
constexpr int replyPreviewLength = 60;

// The field refuses a change that would make the text longer than the limit.
inline bool acceptsText(const QString& text)
{
    return text.size() <= maxTextLength;
}

// What a submit sends: the trimmed text; empty means nothing is sent.
inline QString sendableText(const QString& text)
{
    return text.trimmed();
}

struct SuggestionRequest {
    QString prefix; // "@" or "#"
    QString query;
    bool operator==(const SuggestionRequest&) const = default;
};

// The last piece of the text split at runs of whitespace, when it starts with "@" or "#" and is
// longer than the prefix alone. A text ending in whitespace has an empty last piece: no request.
std::optional<SuggestionRequest> suggestionRequest(const QString& text);

struct SuggestionCandidate {
    QString id;
    QString name; // what is shown after the prefix and inserted on pick
    QString avatar; // members only
    QString avatarFrame;
    bool operator==(const SuggestionCandidate&) const = default;
};

// Members ("@") or channels ("#") of the active server whose shown name contains the query,
// ignoring case, in their order, at most six. "@" also offers the current user when the member
// list lacks them; outside a server (a DM) "@" offers only the current user and "#" nothing.
std::vector<SuggestionCandidate> suggestionCandidates(const AppState& state, const SuggestionRequest& request);

// The text after picking `name`: its last whitespace-separated piece becomes prefix + name + " ",
// and the pieces are joined by single spaces, so line breaks become spaces.
QString applySuggestion(const QString& text, const QString& prefix, const QString& name);

// The first `replyPreviewLength` characters of an answered message's text.
QString replyPreview(const QString& text);

// The GIF search: the query asked for an empty field, the page size, and the answer as read.
inline constexpr QLatin1String defaultGifQuery { "funny" };
constexpr int gifLimit = 16;
constexpr int gifDebounceMs = 300;

struct GifResult {
    QString id;
    QString preview;
    QString title;
    QString url;
    bool operator==(const GifResult&) const = default;
};

struct GifAnswer {
    std::vector<GifResult> gifs;
    bool configured = true; // anything but an explicit false
};
GifAnswer parseGifAnswer(const QJsonObject& answer);

// What the GIF tab says instead of results, as a Russian text for the translator; empty while
// there are results or a search is under way.
QString gifStatusText(bool loading, bool failed, bool configured, bool hasResults);

// At most one "Typing" notice per interval while the user types; reset after each send so the
// next keystroke announces at once.
class TypingThrottle {
public:
    // True when a notice should go out now; the time is then noted.
    bool tryNotice(qint64 nowMs)
    {
        if (m_last && nowMs - *m_last <= typingIntervalMs)
            return false;
        m_last = nowMs;
        return true;
    }
    void reset() { m_last.reset(); }

private:
    std::optional<qint64> m_last;
};

} // namespace vemra::client::composer
