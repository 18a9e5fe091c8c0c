/*
 * Runs a private PulseAudio daemon in a temporary folder, with pactl, parec and pacat as helper
 * processes, so that a test can play tones into a sink and record what reached it. start() has to
 * succeed first, since the helpers connect to that daemon. Samples travel as raw 16-bit
 * little-endian mono through files in the same folder. The free functions judge a recording: one
 * finds its loudest stretch, another measures the power of a single frequency there, and the
 * message cue check combines them.
 */
#include "sound_server.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace vemra::testing {

namespace {

// Shared by the daemon and its helpers. Home, runtime and configuration folders lie in the
// temporary folder, which keeps the user's own sound settings out, and PULSE_SERVER leads the
// clients to this daemon and not to the desktop's.
QProcessEnvironment soundEnvironment(const QTemporaryDir& dir, const QString& address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PULSE_SERVER"), address);
    return env;
}

// `i` counts samples, not bytes: sample 3 is read from bytes 6 and 7. The caller keeps it below
// pcm.size() / 2.
qint16 sampleAt(const QByteArray& pcm, qsizetype i)
{
    return qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(pcm.constData()) + 2 * i);
}

} // namespace

// The body runs before the members are destroyed, so the temporary folder is still there while the
// processes end.
SoundServer::~SoundServer()
{
    stop();
}

bool SoundServer::start(QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    m_server.setProcessEnvironment(soundEnvironment(m_dir, serverAddress()));
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardInputFile(QProcess::nullDevice());

    m_server.setStandardOutputFile(QProcess::nullDevice());
    // No configuration but the modules named here: the native socket, one null sink, nothing else.
    m_server.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=0"),
            QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"), QStringLiteral("-F"),
            QStringLiteral("/dev/null"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                + m_dir.filePath(QStringLiteral("native")),
            QStringLiteral("--load=module-null-sink sink_name=out rate=48000 channels=1") });
    if (!m_server.waitForStarted(5000))
        return fail(QStringLiteral("pulseaudio did not start: ") + m_server.errorString());
    // A started process may not have opened its socket yet, so `pactl info` is repeated until it
    // succeeds, up to 100 times with 50 ms between tries. A daemon that has ended stops the loop
    // early.
    for (int i = 0; i < 100; ++i) {
        QProcess probe;
        probe.setProcessEnvironment(soundEnvironment(m_dir, serverAddress()));
        probe.start(QStringLiteral("pactl"), { QStringLiteral("info") });
        if (probe.waitForFinished(2000) && probe.exitCode() == 0)
            return true;
        if (m_server.state() != QProcess::Running)
            return fail(QStringLiteral("pulseaudio ended at start"));
        QTest::qWait(50);
    }
    return fail(QStringLiteral("pulseaudio did not answer"));
}

// Collects the players and recorders first and the daemon last, so that the clients end while
// their server still runs. A process gets 3 seconds to leave after terminate() and is killed after
// that; those not running are skipped, which makes a second call harmless.
void SoundServer::stop()
{
    std::vector<QProcess*> children;
    for (auto& tone : m_tones)
        children.push_back(tone.get());
    for (auto& [sink, recorder] : m_recorders)
        children.push_back(recorder.get());
    children.push_back(&m_server);
    for (QProcess* p : children) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(1000);
        }
    }
}

// Keeps one recorder per sink: false while an earlier one still runs, whereas a finished one is
// replaced and its recording deleted.
bool SoundServer::startRecording(const QString& sink)
{
    auto& recorder = m_recorders[sink];
    if (recorder && recorder->state() != QProcess::NotRunning)
        return false;
    recorder = std::make_unique<QProcess>();
    const QString file = m_dir.filePath(sink + QStringLiteral("-recorded.raw"));
    // The wait below takes a file with any bytes in it as proof that sound flows, so an old
    // recording must not remain.
    QFile::remove(file);
    recorder->setProcessEnvironment(soundEnvironment(m_dir, serverAddress()));
    recorder->setStandardInputFile(QProcess::nullDevice());
    recorder->start(QStringLiteral("parec"),
        { QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--rate=48000"),
            QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
            QStringLiteral("--latency-msec=10"), file });
    if (!recorder->waitForStarted(5000))
        return false;
    // The monitor's samples take a moment to start flowing: wait until they reach the file.
    QProcess* p = recorder.get();
    // The wait also ends when parec quits, hence the second look at its state: a recorder that
    // wrote something and then died counts as a failure.
    return QTest::qWaitFor([&] { return QFileInfo(file).size() > 0 || p->state() != QProcess::Running; }, 10000)
        && p->state() == QProcess::Running;
}

QByteArray SoundServer::recordedSoFar(const QString& sink) const
{
    QFile file(m_dir.filePath(sink + QStringLiteral("-recorded.raw")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray samples = file.readAll();
    // The file may be read while parec is still writing, so it can end in half a sample. Clearing
    // the lowest bit makes the size even: 4801 bytes become 4800.
    samples.truncate(samples.size() & ~qsizetype(1));
    return samples;
}

QByteArray SoundServer::stopRecording(const QString& sink)
{
    // Waits for the recorder to end before the file is read, so that its last samples are
    // included. For a sink that was never recorded the result is empty.
    if (auto found = m_recorders.find(sink); found != m_recorders.end() && found->second) {
        found->second->terminate();
        found->second->waitForFinished(3000);
    }
    return recordedSoFar(sink);
}

// Failure gives an empty result, but so does a command that prints nothing, such as unload-module;
// only `ok` tells them apart.
QByteArray SoundServer::pactl(const QStringList& arguments, bool* ok)
{
    QProcess p;
    p.setProcessEnvironment(soundEnvironment(m_dir, serverAddress()));
    p.start(QStringLiteral("pactl"), arguments);
    const bool done = p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return done ? p.readAllStandardOutput() : QByteArray();
}

// Builds the microphone from a null sink whose monitor is offered as the source `name`_in: what a
// test plays into `name` is what a program recording from that source hears. Returns the module
// indexes, the sink's first, or an empty list.
QList<int> SoundServer::addMicrophone(const QString& name)
{
    const int sink = addSpeakers(name);
    if (sink < 0)
        return {};
    bool ok = false;
    const QByteArray remap
        = pactl({ QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                    QStringLiteral("master=") + name + QStringLiteral(".monitor"),
                    QStringLiteral("source_name=") + name + QStringLiteral("_in"), QStringLiteral("channels=1") },
            &ok);
    if (!ok) {
        // Without this the sink would stay loaded, and the caller would have no index to remove it
        // by.
        unloadModule(sink);
        return {};
    }
    return { sink, remap.trimmed().toInt() };
}

int SoundServer::addSpeakers(const QString& name)
{
    bool ok = false;
    const QByteArray index
        = pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=") + name, QStringLiteral("rate=48000"), QStringLiteral("channels=1") },
            &ok);
    // load-module prints the index of the new module, the number unloadModule() expects.
    return ok ? index.trimmed().toInt() : -1;
}

bool SoundServer::unloadModule(int index)
{
    bool ok = false;
    pactl({ QStringLiteral("unload-module"), QString::number(index) }, &ok);
    return ok;
}

bool SoundServer::startTone(const QString& sink, double frequency, double amplitude)
{
    // Ends all the tones, on other sinks too; addTone() is the way to have several sounding at
    // once.
    stopTone();
    return addTone(sink, frequency, amplitude);
}

// Files are numbered by the tones now held, so a tone does not overwrite one still playing;
// stopTone() empties the list and the numbers start at 0 again.
bool SoundServer::addTone(const QString& sink, double frequency, double amplitude)
{
    // Thirty seconds of the tone, longer than any test listens.
    const QString file = m_dir.filePath(QStringLiteral("tone-%1.raw").arg(m_tones.size()));
    QByteArray samples(kRate * 30 * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < kRate * 30; ++i) {
        // `amplitude` is a share of full scale and must not exceed 1, or the value leaves the
        // 16-bit range. With 0.25, a peak is 0.25 * 32767 = 8191.75, rounded to 8192.
        const auto v = qint16(
            std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * frequency * double(i) / kRate)));
        qToLittleEndian(v, reinterpret_cast<uchar*>(samples.data()) + 2 * i);
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(samples) != samples.size())
        return false;
    // Closing writes out what is still buffered, so pacat finds the whole tone.
    out.close();
    auto tone = std::make_unique<QProcess>();
    tone->setProcessEnvironment(soundEnvironment(m_dir, serverAddress()));
    tone->setStandardInputFile(QProcess::nullDevice());
    tone->start(QStringLiteral("pacat"),
        { QStringLiteral("--playback"), QStringLiteral("--device=") + sink, QStringLiteral("--rate=48000"),
            QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw"),
            QStringLiteral("--latency-msec=20"), file });
    const bool started = tone->waitForStarted(5000);
    m_tones.push_back(std::move(tone));
    return started;
}

void SoundServer::stopTone()
{
    for (auto& tone : m_tones) {
        if (tone->state() == QProcess::NotRunning)
            continue;
        tone->terminate();
        if (!tone->waitForFinished(3000)) {
            tone->kill();
            tone->waitForFinished(1000);
        }
    }
    m_tones.clear();
}

// `first` and `count` are in samples. A negative `count`, or one reaching past the end, is cut to
// what is left: of 1000 samples, 200 from 900 on become 100. An empty stretch gives 0.
double toneEnergy(const QByteArray& pcm, int rate, double frequency, qsizetype first, qsizetype count)
{
    // Goertzel: the power of one frequency over the window, normalised by its length.
    const qsizetype total = pcm.size() / 2;
    if (count < 0 || first + count > total)
        count = total - first;
    if (count <= 0)
        return 0;
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    double previous = 0, beforePrevious = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double s = sampleAt(pcm, first + i) / 32768.0 + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = s;
    }
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // The raw power grows with the square of the length, hence two divisions. A sine of amplitude
    // A filling the window gives about A² / 4, so 0.5 gives roughly 0.06 whatever the window's
    // length.
    return power / double(count) / double(count);
}

// Returns the first sample of the window with the largest sum of squares. Windows overlap, each
// starting a quarter of a window after the last, so the result is only that exact; `window` must
// be at least 4 to keep the step above zero. Of equals the earliest wins, and a recording shorter
// than the window gives 0.
qsizetype loudestWindow(const QByteArray& pcm, qsizetype window)
{
    const qsizetype total = pcm.size() / 2;
    qsizetype best = 0;
    double bestEnergy = -1;
    for (qsizetype start = 0; start + window <= total; start += window / 4) {
        double energy = 0;
        for (qsizetype i = start; i < start + window; ++i)
            energy += double(sampleAt(pcm, i)) * sampleAt(pcm, i);
        if (energy > bestEnergy) {
            bestEnergy = energy;
            best = start;
        }
    }
    return best;
}

} // namespace vemra::testing

namespace vemra::testing {

// `why` is filled in on success as well and must not be null.
bool carriesMessageCue(const QByteArray& pcm, QString* why)
{
    const qsizetype window = SoundServer::kRate * 60 / 1000;
    const qsizetype at = loudestWindow(pcm, window);
    const double cue
        = toneEnergy(pcm, SoundServer::kRate, 880, at, window) + toneEnergy(pcm, SoundServer::kRate, 1320, at, window);
    // 600 Hz serves as the control: it is none of the cue's tones, and 60 ms is long enough to
    // tell it from 880 Hz.
    const double elsewhere = toneEnergy(pcm, SoundServer::kRate, 600, at, window);
    *why = QStringLiteral("%1 samples; cue tones %2, elsewhere %3").arg(pcm.size() / 2).arg(cue).arg(elsewhere);
    // The first limit rejects silence, where a ratio means little: a lone tone needs an amplitude
    // above about 0.02, as 0.02² / 4 is 1e-4. The second rejects loud noise, which carries power
    // at 600 Hz too.
    return cue > 1e-4 && cue > 50 * elsewhere;
}

} // namespace vemra::testing
