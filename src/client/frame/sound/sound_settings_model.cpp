/*
 * Backs the sound settings screen: device choice, voice options, hotkeys and the microphone test.
 * Settings are not kept here: setters send a patch to the store, whose `changed` signal makes QML
 * read the getters again. Device lists are copied from the audio backend and re-read when it
 * reports a change. Capturing a key puts this object in front of the whole application as an event
 * filter until a key is pressed or the capture is cancelled. The microphone test holds an open
 * capture, whose levels drive the meter until `stopMicTest`.
 */
#include "sound_settings_model.h"

#include "state/app_store.h"
#include "voice/audio_rules.h"
#include "voice/audio_settings.h"
#include "voice/key_codes.h"
#include "voice/voice_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <cmath>

namespace vemra::client::sound {

using namespace voice;

namespace {

// Gives `settings()` something lasting to return a reference to while there is no client.
const AudioSettings kDefaults;

// Row 0 stands for no particular device, so list positions are shifted by one: in [a, b] the id of
// b gives 2. An id not in the list also gives 0, while the stored choice stays as it is.
int indexOfDevice(const QList<AudioDevice>& devices, const std::optional<QString>& id)
{
    if (!id)
        return 0;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices[i].id == *id)
            return int(i) + 1;
    }
    return 0;
}

} // namespace

SoundSettingsModel::SoundSettingsModel(QObject* parent)
    : QObject(parent)
{ }

// Ends whatever still reaches outside this object: the open microphone and the application-wide
// event filter.
SoundSettingsModel::~SoundSettingsModel()
{
    stopMicTest();
    cancelCapture();
}

// Both subscriptions belong to the old client and are cut before the new ones are made.
// `readDevices` runs for a null client or a missing backend too, which empties the lists.
void SoundSettingsModel::setClient(ClientRoot* client)
{
    if (m_client == client)
        return;
    disconnect(m_storeConnection);
    disconnect(m_devicesConnection);
    m_client = client;
    if (m_client) {
        m_storeConnection
            = connect(m_client->store(), &AppStore::changed, this, [this](const AppState& old, const AppState& now) {
                  if (old.audioSettings != now.audioSettings || old.hotkeys != now.hotkeys
                      || old.soundEnabled != now.soundEnabled)
                      Q_EMIT settingsChanged();
              });
        if (AudioBackend* backend = m_client->audioBackend()) {
            m_devicesConnection
                = connect(backend->devices(), &AudioDeviceList::changed, this, &SoundSettingsModel::readDevices);
        }
    }
    readDevices();
    Q_EMIT clientChanged();
    Q_EMIT settingsChanged();
}

// The reference points into the store's state, so read it again after an update instead of keeping
// it.
const AudioSettings& SoundSettingsModel::settings() const
{
    return m_client ? m_client->store()->state().audioSettings : kDefaults;
}

void SoundSettingsModel::readDevices()
{
    AudioBackend* backend = m_client ? m_client->audioBackend() : nullptr;
    m_inputs = backend ? backend->devices()->inputs() : QList<AudioDevice>();
    m_outputs = backend ? backend->devices()->outputs() : QList<AudioDevice>();
    Q_EMIT devicesChanged();
    // The chosen device may have come or gone: its place in the choice moves.
    Q_EMIT settingsChanged();
}

QVariantList SoundSettingsModel::listOf(const QList<AudioDevice>& devices, bool input)
{
    QVariantList out;
    for (const AudioDevice& d : devices)
        out.append(QVariantMap {
            { QStringLiteral("id"), d.id }, { QStringLiteral("label"), deviceLabel(d.name, d.id, input) } });
    return out;
}

int SoundSettingsModel::inputIndex() const
{
    return indexOfDevice(m_inputs, settings().inputDeviceId);
}

int SoundSettingsModel::outputIndex() const
{
    return indexOfDevice(m_outputs, settings().outputDeviceId);
}

bool SoundSettingsModel::soundEnabled() const
{
    return m_client ? m_client->store()->state().soundEnabled : true;
}

QString SoundSettingsModel::pttKeyName() const
{
    return keyDisplayName(settings().pttKey);
}

QVariantList SoundSettingsModel::hotkeys() const
{
    // A copy, since without a client there is only a temporary of empty defaults to read.
    const Hotkeys keys = m_client ? m_client->store()->state().hotkeys : Hotkeys {};
    QVariantList out;
    for (HotkeyAction action : kHotkeyOrder) {
        const QString code = hotkeyCode(keys, action);
        out.append(QVariantMap { { QStringLiteral("action"), hotkeyName(action) }, { QStringLiteral("code"), code },
            { QStringLiteral("shown"), code.isEmpty() ? QString() : keyDisplayName(code) } });
    }
    return out;
}

// Undoes the shift of `indexOfDevice`: row 2 is `m_inputs[1]`. Row 0, a negative index and one
// past the end all clear the chosen device, so a list that shrank in the meantime cannot cause a
// read out of range.
void SoundSettingsModel::chooseInput(int index)
{
    if (!m_client)
        return;
    AudioSettingsPatch p;
    p.inputDeviceId = index >= 1 && index <= m_inputs.size() ? std::optional(m_inputs[index - 1].id) : std::nullopt;
    m_client->store()->update(setAudioSettings, p);
}

void SoundSettingsModel::chooseOutput(int index)
{
    if (!m_client)
        return;
    AudioSettingsPatch p;
    p.outputDeviceId = index >= 1 && index <= m_outputs.size() ? std::optional(m_outputs[index - 1].id) : std::nullopt;
    m_client->store()->update(setAudioSettings, p);
}

void SoundSettingsModel::setSoundEnabled(bool on)
{
    // The `voice::` prefix reaches the store's update function, which the member of the same name
    // hides.
    if (m_client)
        m_client->store()->update(voice::setSoundEnabled, on);
}

// Expands to a whole function body: its `return` leaves the calling method and it declares `p`, so
// it fits once in a void method. The caller supplies the last semicolon.
#define VEMRA_SET_AUDIO(field, value)                                                                                  \
    if (!m_client)                                                                                                     \
        return;                                                                                                        \
    AudioSettingsPatch p;                                                                                              \
    p.field = value;                                                                                                   \
    m_client->store()->update(setAudioSettings, p)

void SoundSettingsModel::setEchoCancellation(bool on)
{
    VEMRA_SET_AUDIO(echoCancellation, on);
}

void SoundSettingsModel::setAutoGainControl(bool on)
{
    VEMRA_SET_AUDIO(autoGainControl, on);
}

void SoundSettingsModel::setPttEnabled(bool on)
{
    VEMRA_SET_AUDIO(pttEnabled, on);
}

void SoundSettingsModel::setMicVolume(int percent)
{
    VEMRA_SET_AUDIO(micVolume, percent);
}

void SoundSettingsModel::setVoiceThreshold(int threshold)
{
    VEMRA_SET_AUDIO(voiceThreshold, threshold);
}

#undef VEMRA_SET_AUDIO

// `what` is "ptt" or the name of a hotkey action; other names are ignored. Asking again for the
// hotkey being captured cancels it, while a repeated "ptt" goes on waiting.
void SoundSettingsModel::startCapture(const QString& what)
{
    if (what != QLatin1String("ptt") && !hotkeyActionNamed(what))
        return;
    if (m_capturing == what && what != QLatin1String("ptt")) {
        cancelCapture();
        return;
    }
    // Installed only when no capture is running; moving from one key to another just changes what
    // the next press is for.
    if (m_capturing.isEmpty())
        QCoreApplication::instance()->installEventFilter(this);
    m_capturing = what;
    Q_EMIT capturingChanged();
}

// Also the normal end of a capture, as `keyCaptured` calls it. Does nothing when none runs, so it
// may be called at any time.
void SoundSettingsModel::cancelCapture()
{
    if (m_capturing.isEmpty())
        return;
    // The application object may already be gone when the destructor calls this.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_capturing.clear();
    Q_EMIT capturingChanged();
}

bool SoundSettingsModel::eventFilter(QObject* watched, QEvent* event)
{
    // The application's filter sees a key before any window or item: the captured key does
    // nothing else. Its release is swallowed too, so a hotkey being set does not half-run.
    if (!m_capturing.isEmpty() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape always cancels, so it cannot itself be chosen as a key.
        if (key->key() == Qt::Key_Escape)
            cancelCapture();
        else
            keyCaptured(WindowKeyFilter::codeOf(key));
        // Returning true stops the press from reaching the window that has the focus.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SoundSettingsModel::keyCaptured(const QString& code)
{
    // Copied first, because `cancelCapture` clears `m_capturing`. The capture ends even when there
    // is no client left to store the key.
    const QString what = m_capturing;
    cancelCapture();
    if (!m_client)
        return;
    if (what == QLatin1String("ptt")) {
        AudioSettingsPatch p;
        p.pttKey = code;
        m_client->store()->update(setAudioSettings, p);
    } else if (const auto action = hotkeyActionNamed(what)) {
        m_client->store()->update(setHotkey, *action, code);
    }
}

// Stores an empty code, which `hotkeys()` lists with an empty shown name.
void SoundSettingsModel::clearHotkey(const QString& action)
{
    if (const auto a = hotkeyActionNamed(action); a && m_client)
        m_client->store()->update(setHotkey, *a, QString());
}

bool SoundSettingsModel::micTestHeard() const
{
    return m_test && voice::micTestHeard(m_percent);
}

int SoundSettingsModel::meterBars() const
{
    return kMicTestBars;
}

bool SoundSettingsModel::barLit(int index) const
{
    return micTestBarLit(bool(m_test), m_percent, index);
}

// Does nothing while a test is running. Failure leaves `m_test` null and sets the error text;
// success leaves the error empty. Either way `micTestChanged` is emitted once at the end, which
// also announces the cleared error.
void SoundSettingsModel::startMicTest()
{
    if (m_test || !m_client)
        return;
    m_error.clear();
    AudioBackend* backend = m_client->audioBackend();
    CaptureRequest request = CaptureRequest::of(settings());
    // Once per frame of a 50 Hz display: the meter moves with the voice.
    request.levelInterval = std::chrono::milliseconds(20);
    // A missing backend is reported like a failed opening, so one branch handles both.
    const CaptureResult opened
        = backend ? backend->openCapture(request) : CaptureResult { nullptr, CaptureFailure::Unavailable };
    if (!opened.capture) {
        m_error = opened.failure == CaptureFailure::Refused
            ? QStringLiteral("Нет доступа к микрофону. Разрешите его в настройках системы.")
            : QStringLiteral("Не удалось получить доступ к микрофону. Проверьте, что он подключён.");
        Q_EMIT micTestChanged();
        return;
    }
    m_test = opened.capture;
    connect(m_test.get(), &Capture::levelMeasured, this, [this](double db) {
        // Turns decibels into linear amplitude: 0 dB gives 1.0, -20 dB gives 0.1. Silence can be
        // minus infinity, and that or NaN counts as 0.0.
        const int percent = voice::micTestPercent(std::isfinite(db) ? std::pow(10.0, db / 20.0) : 0.0);
        // Levels may arrive 50 times a second, so the meter is redrawn only when the percentage
        // moves.
        if (percent == m_percent)
            return;
        m_percent = percent;
        Q_EMIT micTestChanged();
    });
    m_percent = 0;
    Q_EMIT micTestChanged();
}

void SoundSettingsModel::stopMicTest()
{
    if (!m_test)
        return;
    // Disconnected before stopping, so a level that still arrives cannot set `m_percent` again
    // after the reset. The signal comes last, when the getters already see no test.
    disconnect(m_test.get(), nullptr, this, nullptr);
    m_test->stop();
    m_test.reset();
    m_percent = 0;
    Q_EMIT micTestChanged();
}

} // namespace vemra::client::sound
