/*
 * Decides what a key does for voice, whether it comes from the window or from the host's global
 * hook. Both paths compare the key code with the push-to-talk key and with the hotkeys in the
 * store, and act through the given callbacks. Host events leave a timestamp per key, which
 * fromHost() uses to drop the window's copy of the same press. WindowKeyFilter translates Qt
 * events into these calls.
 */
#include "voice/voice_keys.h"

#include "state/app_store.h"
#include "voice/audio_rules.h"
#include "voice/key_codes.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>

namespace vemra::client::voice {

VoiceKeys::VoiceKeys(AppStore* store, Actions actions, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_actions(std::move(actions))
{
    // The default clock is static, so it starts at the first reading and is shared between
    // instances; only differences between readings matter.
    m_now = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return std::chrono::milliseconds(clock.elapsed());
    };
    // A change of the push-to-talk setting or key takes the key down.
    connect(m_store, &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
        if (old.audioSettings.pttEnabled != now.audioSettings.pttEnabled
            || old.audioSettings.pttKey != now.audioSettings.pttKey)
            m_pttHeld = false;
    });
}

bool VoiceKeys::fromHost(const QString& code) const
{
    if (m_hostHandled.contains(code))
        return true;
    const auto it = m_lastHostEvent.constFind(code);
    // With a hook event at 1000 ms, a window event at 1079 ms counts as its echo and one at 1080
    // ms does not.
    return it != m_lastHostEvent.constEnd() && m_now() - *it < kHostEcho;
}

void VoiceKeys::setHeld(bool held)
{
    m_pttHeld = held;
    if (m_actions.setPttHeld)
        m_actions.setPttHeld(held);
}

bool VoiceKeys::keyPressed(const QString& code, bool autoRepeat, bool inTextField)
{
    if (autoRepeat || code.isEmpty() || fromHost(code))
        return false;
    const AudioSettings& audio = m_store->state().audioSettings;
    // The push-to-talk press alone does not suppress the key; only an assigned hotkey makes this
    // return true, even if its action is unset or needs a room the user is not in.
    if (audio.pttEnabled && code == audio.pttKey && !inTextField)
        setHeld(true);
    const auto action = hotkeyFor(m_store->state().hotkeys, code);
    if (!action || inTextField)
        return false;
    run(code);
    return true;
}

void VoiceKeys::keyReleased(const QString& code)
{
    if (code.isEmpty() || fromHost(code))
        return;
    // No text field check here: a release must close the microphone wherever the focus has gone.
    const AudioSettings& audio = m_store->state().audioSettings;
    if (audio.pttEnabled && code == audio.pttKey)
        setHeld(false);
}

void VoiceKeys::focusLost()
{
    // The release of a held key goes to another window once focus is gone, so the key is let go
    // here.
    if (m_store->state().audioSettings.pttEnabled)
        setHeld(false);
}

void VoiceKeys::hostKey(const QString& code, bool pressed, bool textFieldFocused)
{
    m_lastHostEvent.insert(code, m_now());
    const AudioSettings& audio = m_store->state().audioSettings;
    // A key that serves push-to-talk ends here and runs no hotkey. Its release counts even in a
    // text field; its press does not.
    if (audio.pttEnabled && !audio.pttKey.isEmpty() && code == audio.pttKey) {
        if (!pressed)
            setHeld(false);
        else if (!textFieldFocused)
            setHeld(true);
        return;
    }
    if (pressed && !textFieldFocused)
        run(code);
}

void VoiceKeys::run(const QString& code)
{
    const auto action = hotkeyFor(m_store->state().hotkeys, code);
    if (!action)
        return;
    const bool inRoom = bool(m_store->state().voiceConnection);
    switch (*action) {
    case HotkeyAction::ToggleMic:
        if (m_actions.toggleMic)
            m_actions.toggleMic();
        break;
    case HotkeyAction::ToggleDeafen:
        if (m_actions.toggleDeafen)
            m_actions.toggleDeafen();
        break;
    case HotkeyAction::ToggleScreenShare:
        if (inRoom && m_actions.toggleScreenShare)
            m_actions.toggleScreenShare();
        break;
    case HotkeyAction::LeaveVoice:
        if (inRoom && m_actions.leaveVoice)
            m_actions.leaveVoice();
        break;
    }
}

WindowKeyFilter::WindowKeyFilter(VoiceKeys* keys, QObject* parent)
    : QObject(parent)
    , m_keys(keys)
{ }

QString WindowKeyFilter::codeOf(const QKeyEvent* event)
{
    return keyCodeOf(event->nativeScanCode(), event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
}

bool WindowKeyFilter::textFieldFocused()
{
    const QObject* focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    // Matched by class name, as the Qt Quick text items have no public C++ class.
    if (focus->inherits("QQuickTextInput"))
        return true;
    // Editable text: a text area, or text that is not read-only.
    return focus->inherits("QQuickTextEdit") && !focus->property("readOnly").toBool();
}

bool WindowKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true stops the event, so the focused item does not see a key that ran a
        // hotkey.
        if (m_keys->keyPressed(codeOf(key), key->isAutoRepeat(), textFieldFocused()))
            return true;
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            m_keys->keyReleased(codeOf(key));
        break;
    }
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        m_keys->focusLost();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vemra::client::voice
