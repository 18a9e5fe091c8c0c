#pragma once

// A backend whose captures are plain records: what was asked, the gain and send switch set, whether
// it was stopped; levels are pushed by the test. Which requests fail is up to the test.

#include "voice/capture.h"

#include <QList>

namespace vemra::testing {

using namespace vemra::client::voice;

class FakeCapture final : public Capture {
public:
    explicit FakeCapture(CaptureRequest r)
        : request(std::move(r))
    { }
    void setGain(double g) override { gain = g; }
    void setSending(bool on) override { sending = on; }
    bool isSending() const override { return sending; }
    bool isLive() const override { return !stopped && !gone; }
    QString deviceId() const override { return request.deviceId.value_or(QString()); }
    void setLoopback(bool, const std::optional<QString>&) override { }
    void setFrameSink(FrameSink) override { }
    void stop() override { stopped = true; }
    void pushLevel(double db) { Q_EMIT levelMeasured(db); }

    CaptureRequest request;
    double gain = 1.0;
    bool sending = true;
    bool stopped = false;
    bool gone = false;
};

class FakeDevices final : public AudioDeviceList {
public:
    QList<AudioDevice> in, out;
    QList<AudioDevice> inputs() const override { return in; }
    QList<AudioDevice> outputs() const override { return out; }
    void set(QList<AudioDevice> i, QList<AudioDevice> o)
    {
        in = std::move(i);
        out = std::move(o);
        Q_EMIT changed();
    }
};

class FakeBackend final : public AudioBackend {
public:
    // Requests answered with a failure: plain ones, and those of processed settings.
    bool refuseProcessed = false;
    bool refusePlain = false;
    CaptureFailure failure = CaptureFailure::Unavailable;
    QList<std::shared_ptr<FakeCapture>> opened; // every capture made, in order
    int requests = 0;
    FakeDevices deviceList;

    CaptureResult openCapture(const CaptureRequest& request) override
    {
        ++requests;
        if (request.plain ? refusePlain : refuseProcessed)
            return { nullptr, failure };
        auto capture = std::make_shared<FakeCapture>(request);
        opened.append(capture);
        return { capture, CaptureFailure::None };
    }
    AudioDeviceList* devices() override { return &deviceList; }
    FakeCapture* last() const { return opened.isEmpty() ? nullptr : opened.last().get(); }
};

} // namespace vemra::testing
