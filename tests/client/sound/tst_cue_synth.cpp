// The tone synthesiser on its samples: each cue's length, loudness without clipping, the pitch of its
// tones (counted by zero crossings), glides, the attack and decay of the envelope and the wave shape.

#include "sound/cue_synth.h"
#include "test_main.h"

#include <QTest>
#include <QtEndian>
#include <cmath>

using namespace vemra::client::sound;

Q_DECLARE_METATYPE(vemra::client::sound::Cue)

namespace {

struct Samples {
    QByteArray pcm;
    qsizetype size() const { return pcm.size() / 2; }
    double at(qsizetype i) const
    {
        return qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(pcm.constData()) + 2 * i) / 32767.0;
    }
    qsizetype index(double seconds) const { return qsizetype(std::llround(seconds * kCueSampleRate)); }
    // Rising zero crossings per second between two times.
    double frequency(double from, double to) const
    {
        int crossings = 0;
        for (qsizetype i = index(from) + 1; i < index(to); ++i)
            crossings += at(i - 1) < 0 && at(i) >= 0;
        return crossings / (to - from);
    }
    double peak(double from, double to) const
    {
        double m = 0;
        for (qsizetype i = index(from); i < index(to); ++i)
            m = std::max(m, std::abs(at(i)));
        return m;
    }
    double rms(double from, double to) const
    {
        double sum = 0;
        for (qsizetype i = index(from); i < index(to); ++i)
            sum += at(i) * at(i);
        return std::sqrt(sum / double(index(to) - index(from)));
    }
};

Samples render(Cue cue)
{
    return Samples { renderTones(tonesOf(cue)) };
}

} // namespace

class TestCueSynth : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyCueHasItsLengthAndLoudness_data()
    {
        QTest::addColumn<Cue>("cue");
        QTest::addColumn<double>("seconds"); // last tone's end plus the tail
        QTest::addColumn<double>("loudest"); // the loudest tone's peak
        QTest::newRow("message") << Cue::Message << 0.26 << 0.35;
        QTest::newRow("user joined") << Cue::UserJoined << 0.24 << 0.32;
        QTest::newRow("user left") << Cue::UserLeft << 0.26 << 0.30;
        QTest::newRow("mute") << Cue::Mute << 0.25 << 0.30;
        QTest::newRow("unmute") << Cue::Unmute << 0.25 << 0.30;
        QTest::newRow("deafen") << Cue::Deafen << 0.25 << 0.30;
        QTest::newRow("undeafen") << Cue::Undeafen << 0.25 << 0.30;
        QTest::newRow("screen-share start") << Cue::ScreenShareStart << 0.29 << 0.26;
        QTest::newRow("screen-share stop") << Cue::ScreenShareStop << 0.29 << 0.24;
        QTest::newRow("leave voice") << Cue::LeaveVoice << 0.45 << 0.30;
        QTest::newRow("call connected") << Cue::CallConnected << 0.33 << 0.35;
        QTest::newRow("ring pattern") << Cue::RingPattern << 1.19 << 0.40;
        QTest::newRow("ringback pattern") << Cue::RingbackPattern << 0.55 << 0.30;
    }
    void everyCueHasItsLengthAndLoudness()
    {
        QFETCH(Cue, cue);
        QFETCH(double, seconds);
        QFETCH(double, loudest);
        const Samples s = render(cue);
        QCOMPARE(s.size(), qsizetype(std::ceil(seconds * kCueSampleRate - 1e-6)));
        // Through the master gain of one half: near the peak (a sample seldom falls on the wave's
        // crest), never beyond it (no clipping).
        const double peak = s.peak(0, seconds);
        QVERIFY2(peak <= kCueMasterGain * loudest + 0.002, qPrintable(QString::number(peak)));
        QVERIFY2(peak >= kCueMasterGain * loudest * 0.85, qPrintable(QString::number(peak)));
        // It starts and ends in silence.
        QVERIFY(std::abs(s.at(0)) < 0.001);
        QVERIFY(s.peak(seconds - 0.04, seconds) < 0.001);
    }

    void tonesHaveTheirPitch_data()
    {
        QTest::addColumn<Cue>("cue");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("hz");
        QTest::newRow("message, first tone") << Cue::Message << 0.0 << 0.09 << 880.0;
        QTest::newRow("message, second tone") << Cue::Message << 0.09 << 0.21 << 1320.0;
        QTest::newRow("ringback") << Cue::RingbackPattern << 0.0 << 0.5 << 425.0;
        QTest::newRow("ring, last tone") << Cue::RingPattern << 0.72 << 1.14 << 990.0;
        QTest::newRow("call connected, second tone") << Cue::CallConnected << 0.12 << 0.28 << 784.0;
        QTest::newRow("screen-share start, triangle") << Cue::ScreenShareStart << 0.10 << 0.24 << 880.0;
    }
    void tonesHaveTheirPitch()
    {
        QFETCH(Cue, cue);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, hz);
        const double measured = render(cue).frequency(from, to);
        QVERIFY2(std::abs(measured - hz) <= hz * 0.02 + 1.0 / (to - from),
            qPrintable(QStringLiteral("%1 Hz").arg(measured)));
    }

    // Mirror images: unmute rises where mute falls.
    void glidesGoTheirWay_data()
    {
        QTest::addColumn<Cue>("cue");
        QTest::addColumn<double>("startHz");
        QTest::addColumn<double>("endHz");
        QTest::newRow("mute falls 660 to 560") << Cue::Mute << 660.0 << 560.0;
        QTest::newRow("unmute rises 440 to 560") << Cue::Unmute << 440.0 << 560.0;
        QTest::newRow("user joined rises 392 to 520") << Cue::UserJoined << 392.0 << 520.0;
    }
    void glidesGoTheirWay()
    {
        QFETCH(Cue, cue);
        QFETCH(double, startHz);
        QFETCH(double, endHz);
        const Samples s = render(cue);
        const double duration = tonesOf(cue).first().duration;
        const double early = s.frequency(0.0, duration / 3);
        const double late = s.frequency(duration * 2 / 3, duration);
        // An exponential glide: the first third sits near the start, the last third near the end.
        QVERIFY2(std::abs(early - startHz) < std::abs(endHz - startHz) * 0.45 + 30, qPrintable(QString::number(early)));
        QVERIFY2(std::abs(late - endHz) < std::abs(endHz - startHz) * 0.45 + 30, qPrintable(QString::number(late)));
        QVERIFY((late - early) * (endHz - startHz) > 0);
    }

    void envelopeRisesQuicklyAndDecays()
    {
        const Samples s = render(Cue::RingbackPattern); // one 0.5 s tone at 0.30
        QVERIFY(s.peak(0, 0.002) < 0.01); // from silence
        QVERIFY(s.peak(0.012, 0.02) > 0.14); // at the peak after 15 ms (0.5 × 0.30)
        QVERIFY(s.peak(0.25, 0.26) < s.peak(0.012, 0.02) * 0.2); // halfway it has fallen a lot
        QVERIFY(s.peak(0.49, 0.5) < 0.001); // and is silent at the end of the duration
    }

    void waveShapeShowsInTheCrestFactor()
    {
        // RMS over peak across two periods just after the attack (where the envelope barely moves):
        // 0.707 for a sine, 0.577 for a triangle.
        const Samples sine = render(Cue::RingbackPattern); // 425 Hz
        const Samples triangle = render(Cue::ScreenShareStart); // its second tone: 880 Hz from 0.10 s
        const double sinePeriods = 0.015 + 2.0 / 425;
        const double trianglePeriods = 0.115 + 2.0 / 880;
        const double sineCrest = sine.rms(0.015, sinePeriods) / sine.peak(0.015, sinePeriods);
        const double triangleCrest = triangle.rms(0.115, trianglePeriods) / triangle.peak(0.115, trianglePeriods);
        QVERIFY2(sineCrest > 0.66, qPrintable(QString::number(sineCrest)));
        QVERIFY2(triangleCrest < 0.62, qPrintable(QString::number(triangleCrest)));
    }
};

VEMRA_TEST_GUILESS_MAIN(TestCueSynth)
#include "tst_cue_synth.moc"
