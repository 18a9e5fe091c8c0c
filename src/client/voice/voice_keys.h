#pragma once

#include "state/records.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <chrono>
#include <functional>

class QKeyEvent;

namespace vemra::client {
class AppStore;
}

namespace vemra::client::voice {

// Push-to-talk and the four voice hotkeys from keys the window receives (and, in the desktop host,
// from the global hook's events). Keys the hook handles are not handled again by the window, and a
// window key within 80 ms of a hook event for the same key is the same press. A key typed into a
// text field never opens the microphone nor runs a hotkey. The store gives the settings; what the
// keys do is given as actions.
class VoiceKeys : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool held)> setPttHeld;
        std::function<void()> toggleMic;
        std::function<void()> toggleDeafen;
        std::function<void()> toggleScreenShare;
        std::function<void()> leaveVoice;
    };
    using Clock = std::function<std::chrono::milliseconds()>;
    static constexpr std::chrono::milliseconds kHostEcho { 80 };

    VoiceKeys(AppStore* store, Actions actions, QObject* parent = nullptr);

    void setClock(Clock clock) { m_now = std::move(clock); }
    // The codes the host's hook reports it handles.
    void setHostHandled(QSet<QString> codes) { m_hostHandled = std::move(codes); }

    // A key press in the window; answers whether its default handling is to be suppressed.
    bool keyPressed(const QString& code, bool autoRepeat, bool inTextField);
    void keyReleased(const QString& code);
    void focusLost();
    // A key of the host's global hook ("Pressed" or "Released").
    void hostKey(const QString& code, bool pressed, bool textFieldFocused);

    bool pttHeld() const { return m_pttHeld; }

private:
    bool fromHost(const QString& code) const;
    void setHeld(bool held);
    void run(const QString& code);

    AppStore* m_store;
    Actions m_actions;
    Clock m_now;
    QSet<QString> m_hostHandled;
    QHash<QString, std::chrono::milliseconds> m_lastHostEvent;
    bool m_pttHeld = false;
};

// Feeds a window's key and focus events to VoiceKeys: install it on the window (or the application).
// A key typed into an editable text item counts as going to a text field.
class WindowKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit WindowKeyFilter(VoiceKeys* keys, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
    static QString codeOf(const QKeyEvent* event);
    static bool textFieldFocused();

private:
    VoiceKeys* m_keys;
};

} // namespace vemra::client::voice
