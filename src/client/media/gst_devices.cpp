/*
 * Keeps a snapshot of the system's sound inputs and outputs and replaces it whenever the device
 * monitor reports a change. Monitor messages arrive on another thread and merely queue a refresh,
 * so m_entries is touched on the object's own thread and needs no lock. Each entry keeps its
 * device handle, from which createElement later makes a source or sink.
 */
#include "media/gst_devices.h"

#include <QMetaObject>

namespace vemra::client::media {

namespace {

// Takes over the string and frees it; null gives an empty text.
QString takeString(gchar* text)
{
    const QString out = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return out;
}

// The server's own name: PulseAudio's devices carry it as a property, PipeWire's in their properties.
QString deviceId(GstDevice* device)
{
    // The names are tried from most to least specific, and an empty one moves on to the next
    // source. Of the property keys the first one present is taken: with both "node.name" and
    // "alsa.name" set, the former is the id.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar* name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        if (QString id = takeString(name); !id.isEmpty())
            return id;
    }
    if (GstStructure* props = gst_device_get_properties(device)) {
        QString id;
        for (const char* key : { "node.name", "device.name", "alsa.name" }) {
            if (const gchar* value = gst_structure_get_string(props, key)) {
                id = QString::fromUtf8(value);
                break;
            }
        }
        // The structure is a copy made for the caller, freed once the id has been copied out of
        // it.
        gst_structure_free(props);
        if (!id.isEmpty())
            return id;
    }
    return takeString(gst_device_get_display_name(device));
}

} // namespace

GstDeviceList::GstDeviceList()
{
    m_monitor.reset(gst_device_monitor_new());
    // Filters add up: a device passes if it matches either of the two.
    gst_device_monitor_add_filter(m_monitor.get(), "Audio/Source", nullptr);
    gst_device_monitor_add_filter(m_monitor.get(), "Audio/Sink", nullptr);
    GstRef<GstBus> bus(gst_device_monitor_get_bus(m_monitor.get()));
    // Set before the monitor starts, so that no change slips by between the start and the first
    // refresh.
    gst_bus_set_sync_handler(bus.get(), &GstDeviceList::onBusMessage, this, nullptr);
    if (!gst_device_monitor_start(m_monitor.get()))
        g_warning("no sound device monitor could be started");
    refresh();
}

GstDeviceList::~GstDeviceList()
{
    // Stopped first, so that no new messages come while the handler with its pointer to this
    // object is removed.
    gst_device_monitor_stop(m_monitor.get());
    GstRef<GstBus> bus(gst_device_monitor_get_bus(m_monitor.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

GstBusSyncReply GstDeviceList::onBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    const auto type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED || type == GST_MESSAGE_DEVICE_CHANGED) {
        // Read the lists again on the GUI thread; a burst of changes queues a few cheap refreshes.
        QMetaObject::invokeMethod(static_cast<GstDeviceList*>(self), &GstDeviceList::refresh, Qt::QueuedConnection);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GstDeviceList::refresh()
{
    std::vector<Entry> fresh;
    GList* devices = gst_device_monitor_get_devices(m_monitor.get());
    for (GList* it = devices; it; it = it->next) {
        auto* device = GST_DEVICE(it->data);
        Entry entry;
        // A device with both classes is listed as an input.
        entry.input = gst_device_has_classes(device, "Audio/Source");
        if (!entry.input && !gst_device_has_classes(device, "Audio/Sink")) {
            // Each list node carries a reference: a skipped device gives it back here, a kept one
            // passes it to its entry, and g_list_free below frees just the nodes.
            gst_object_unref(device);
            continue;
        }
        entry.device.id = deviceId(device);
        entry.device.name = takeString(gst_device_get_display_name(device));
        entry.handle.reset(device); // the list's reference
        fresh.push_back(std::move(entry));
    }
    g_list_free(devices);
    // The sizes are compared first because std::equal walks the old list for as many steps as the
    // new one has: 3 against 2 would read past the end. Order counts too, so a reordered list is a
    // change.
    const bool same = fresh.size() == m_entries.size()
        && std::equal(fresh.begin(), fresh.end(), m_entries.begin(),
            [](const Entry& a, const Entry& b) { return a.input == b.input && a.device == b.device; });
    // Replaced even when equal, which keeps the newest handles, and before the signal, so that
    // listeners read the new lists.
    m_entries = std::move(fresh);
    if (!same)
        Q_EMIT changed();
}

QList<voice::AudioDevice> GstDeviceList::listOf(bool input) const
{
    QList<voice::AudioDevice> out;
    for (const Entry& e : m_entries) {
        if (e.input == input)
            out.append(e.device);
    }
    return out;
}

GstElement* GstDeviceList::createElement(const QString& id, bool input) const
{
    for (const Entry& e : m_entries) {
        // The direction has to match as well as the id. The new element is floating, and the bin
        // it is added to becomes its owner.
        if (e.input == input && e.device.id == id)
            return gst_device_create_element(e.handle.get(), nullptr);
    }
    return nullptr;
}

} // namespace vemra::client::media
