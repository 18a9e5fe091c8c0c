#pragma once

#include "media/gst_support.h"
#include "voice/capture.h"

#include <QList>

namespace vemra::client::media {

// The sound devices of the system, watched with a device monitor from the first call on: a device
// plugged in or out changes the lists (and emits changed()) on the GUI thread. A device's id is the
// sound server's own name for it, stable across restarts.
class GstDeviceList final : public voice::AudioDeviceList {
    Q_OBJECT
public:
    GstDeviceList();
    ~GstDeviceList() override;

    QList<voice::AudioDevice> inputs() const override { return listOf(true); }
    QList<voice::AudioDevice> outputs() const override { return listOf(false); }

    // An element for the device with this id (source or sink), or null when it is not present.
    GstElement* createElement(const QString& id, bool input) const;

private:
    struct Entry {
        voice::AudioDevice device;
        bool input = false;
        GstRef<GstDevice> handle;
    };
    QList<voice::AudioDevice> listOf(bool input) const;
    void refresh();
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstRef<GstDeviceMonitor> m_monitor;
    std::vector<Entry> m_entries;
};

} // namespace vemra::client::media
