#pragma once

// A private PulseAudio server for tests that listen to what is played: its own runtime folder and
// socket, one null sink as the default output, and a recorder of that sink's monitor. stop() (or the
// destructor) ends exactly the processes started here. Point a client at it with serverAddress()
// (the PULSE_SERVER value).

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>

namespace vemra::testing {

class SoundServer {
public:
    static constexpr int kRate = 48000;

    SoundServer() = default;
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server and waits until it answers; the error says why it did not.
    bool start(QString* error = nullptr);
    void stop();
    QString serverAddress() const { return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native")); }

    // Records a sink's monitor (mono, signed 16-bit, kRate; the default output unless named) to a file
    // until stopRecording(), which answers the samples; recordedSoFar() reads them meanwhile.
    bool startRecording(const QString& sink = QStringLiteral("out"));
    QByteArray recordedSoFar(const QString& sink = QStringLiteral("out")) const;
    QByteArray stopRecording(const QString& sink = QStringLiteral("out"));

    // A pretend microphone: a null sink `name` and a source `name`_in fed by its monitor (a real
    // source, as a device list shows a microphone). Answers the modules' indexes, or empty.
    QList<int> addMicrophone(const QString& name);
    // Another null sink as an output device; its monitor hears what is played there.
    int addSpeakers(const QString& name);
    bool unloadModule(int index);
    // Plays a sine (amplitude 0–1) into a sink until stopTone(); it replaces every tone playing.
    bool startTone(const QString& sink, double frequency, double amplitude);
    // Plays a further sine beside those playing.
    bool addTone(const QString& sink, double frequency, double amplitude);
    void stopTone();
    // pactl with these arguments; answers its output, or empty with `ok` false.
    QByteArray pactl(const QStringList& arguments, bool* ok = nullptr);

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    std::map<QString, std::unique_ptr<QProcess>> m_recorders; // by sink
    std::vector<std::unique_ptr<QProcess>> m_tones;
};

// Test helpers on mono signed 16-bit little-endian samples.
double toneEnergy(const QByteArray& pcm, int rate, double frequency, qsizetype first = 0, qsizetype count = -1);
// The start of the loudest window of `window` samples.
qsizetype loudestWindow(const QByteArray& pcm, qsizetype window);
// Whether a recording at SoundServer::kRate carries the message cue: its loudest 60 ms hold the
// cue's tones (880 and 1320 Hz) far above any other pitch. `why` gets the figures when it does not.
bool carriesMessageCue(const QByteArray& pcm, QString* why);

} // namespace vemra::testing
