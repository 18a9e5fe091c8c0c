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

QProcessEnvironment soundEnvironment(const QTemporaryDir& dir, const QString& address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PULSE_SERVER"), address);
    return env;
}

qint16 sampleAt(const QByteArray& pcm, qsizetype i)
{
    return qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(pcm.constData()) + 2 * i);
}

} // namespace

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

void SoundServer::stop()
{
    for (QProcess* p : { &m_recorder, &m_server }) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(1000);
        }
    }
}

bool SoundServer::startRecording()
{
    m_recorder.setProcessEnvironment(soundEnvironment(m_dir, serverAddress()));
    m_recorder.setStandardInputFile(QProcess::nullDevice());
    m_recorder.start(QStringLiteral("parec"),
        { QStringLiteral("--device=out.monitor"), QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
            QStringLiteral("--format=s16le"), QStringLiteral("--raw"), QStringLiteral("--latency-msec=10"),
            m_dir.filePath(QStringLiteral("recorded.raw")) });
    if (!m_recorder.waitForStarted(5000))
        return false;
    // The monitor's samples take a moment to start flowing: wait until they reach the file.
    const QFileInfo recorded(m_dir.filePath(QStringLiteral("recorded.raw")));
    return QTest::qWaitFor(
               [&] { return QFileInfo(recorded.filePath()).size() > 0 || m_recorder.state() != QProcess::Running; },
               10000)
        && m_recorder.state() == QProcess::Running;
}

QByteArray SoundServer::stopRecording()
{
    m_recorder.terminate();
    m_recorder.waitForFinished(3000);
    QFile file(m_dir.filePath(QStringLiteral("recorded.raw")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray samples = file.readAll();
    samples.truncate(samples.size() & ~qsizetype(1));
    return samples;
}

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
    return power / double(count) / double(count);
}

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

bool carriesMessageCue(const QByteArray& pcm, QString* why)
{
    const qsizetype window = SoundServer::kRate * 60 / 1000;
    const qsizetype at = loudestWindow(pcm, window);
    const double cue
        = toneEnergy(pcm, SoundServer::kRate, 880, at, window) + toneEnergy(pcm, SoundServer::kRate, 1320, at, window);
    const double elsewhere = toneEnergy(pcm, SoundServer::kRate, 600, at, window);
    *why = QStringLiteral("%1 samples; cue tones %2, elsewhere %3").arg(pcm.size() / 2).arg(cue).arg(elsewhere);
    return cue > 1e-4 && cue > 50 * elsewhere;
}

} // namespace vemra::testing
