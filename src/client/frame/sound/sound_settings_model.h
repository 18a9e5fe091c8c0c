#pragma once

// The sound settings tab: the device lists (following devices plugged in and out while the tab is
// open), the switches and sliders of the audio settings, the push-to-talk key and the four hotkeys
// with key capture, and the microphone test. Every change is written to the store at once. Setting
// `client` makes the media stack if it was not made yet (the tab is one of the three things that
// may). Set `client` from QML (`client: Client`).

#include "frame/client_root.h"
#include "voice/capture.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vemra::client::sound {

class SoundSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vemra::client::ClientRoot* client READ client WRITE setClient NOTIFY clientChanged)
    // [{ id, label }] without the system default, which the view puts first.
    Q_PROPERTY(QVariantList inputDevices READ inputDevices NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList outputDevices READ outputDevices NOTIFY devicesChanged)
    // The chosen device's place in the choice: 0 for the system default, i + 1 for device i.
    Q_PROPERTY(int inputIndex READ inputIndex NOTIFY settingsChanged)
    Q_PROPERTY(int outputIndex READ outputIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool echoCancellation READ echoCancellation NOTIFY settingsChanged)
    Q_PROPERTY(bool autoGainControl READ autoGainControl NOTIFY settingsChanged)
    Q_PROPERTY(bool pttEnabled READ pttEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int micVolume READ micVolume NOTIFY settingsChanged)
    Q_PROPERTY(int voiceThreshold READ voiceThreshold NOTIFY settingsChanged)
    // The key names shown ("V", "—"); the hotkeys in their order: [{ action, code, shown }].
    Q_PROPERTY(QString pttKeyName READ pttKeyName NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList hotkeys READ hotkeys NOTIFY settingsChanged)
    // What waits for a key: "ptt", a hotkey action name, or empty.
    Q_PROPERTY(QString capturing READ capturing NOTIFY capturingChanged)
    Q_PROPERTY(bool micTestRunning READ micTestRunning NOTIFY micTestChanged)
    Q_PROPERTY(int micTestPercent READ micTestPercent NOTIFY micTestChanged)
    Q_PROPERTY(bool micTestHeard READ micTestHeard NOTIFY micTestChanged)
    Q_PROPERTY(QString micTestError READ micTestError NOTIFY micTestChanged)
    Q_PROPERTY(int meterBars READ meterBars CONSTANT)
public:
    explicit SoundSettingsModel(QObject* parent = nullptr);
    ~SoundSettingsModel() override;

    ClientRoot* client() const { return m_client; }
    void setClient(ClientRoot* client);

    QVariantList inputDevices() const { return listOf(m_inputs, true); }
    QVariantList outputDevices() const { return listOf(m_outputs, false); }
    int inputIndex() const;
    int outputIndex() const;
    bool soundEnabled() const;
    bool echoCancellation() const { return settings().echoCancellation; }
    bool autoGainControl() const { return settings().autoGainControl; }
    bool pttEnabled() const { return settings().pttEnabled; }
    int micVolume() const { return settings().micVolume; }
    int voiceThreshold() const { return settings().voiceThreshold; }
    QString pttKeyName() const;
    QVariantList hotkeys() const;
    QString capturing() const { return m_capturing; }
    bool micTestRunning() const { return bool(m_test); }
    int micTestPercent() const { return m_percent; }
    bool micTestHeard() const;
    QString micTestError() const { return m_error; }
    int meterBars() const;

    Q_INVOKABLE void chooseInput(int index);
    Q_INVOKABLE void chooseOutput(int index);
    Q_INVOKABLE void setSoundEnabled(bool on);
    Q_INVOKABLE void setEchoCancellation(bool on);
    Q_INVOKABLE void setAutoGainControl(bool on);
    Q_INVOKABLE void setPttEnabled(bool on);
    Q_INVOKABLE void setMicVolume(int percent);
    Q_INVOKABLE void setVoiceThreshold(int threshold);
    // Waits for the next key for "ptt" or a hotkey; asked again for the same hotkey, cancels.
    Q_INVOKABLE void startCapture(const QString& what);
    Q_INVOKABLE void cancelCapture();
    Q_INVOKABLE void clearHotkey(const QString& action);
    Q_INVOKABLE bool barLit(int index) const;
    Q_INVOKABLE void startMicTest();
    Q_INVOKABLE void stopMicTest();

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void clientChanged();
    void devicesChanged();
    void settingsChanged();
    void capturingChanged();
    void micTestChanged();

private:
    const AudioSettings& settings() const;
    static QVariantList listOf(const QList<voice::AudioDevice>& devices, bool input);
    void readDevices();
    void keyCaptured(const QString& code);

    QPointer<ClientRoot> m_client;
    QMetaObject::Connection m_storeConnection;
    QMetaObject::Connection m_devicesConnection;
    QList<voice::AudioDevice> m_inputs;
    QList<voice::AudioDevice> m_outputs;
    QString m_capturing;
    std::shared_ptr<voice::Capture> m_test;
    int m_percent = 0;
    QString m_error;
};

} // namespace vemra::client::sound
