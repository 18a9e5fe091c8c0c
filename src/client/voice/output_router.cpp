/*
 * Keeps a list of playback sinks and passes the output device chosen in the store to them, one
 * sink when it is added and the whole list when the setting changes.
 */
#include "voice/output_router.h"

#include "state/app_store.h"

#include <algorithm>

namespace vemra::client::voice {

OutputRouter::OutputRouter(AppStore* store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(m_store, &AppStore::changed, this, &OutputRouter::onStoreChanged);
}

void OutputRouter::routeOutput(PlaybackSink* sink)
{
    if (!sink)
        return;
    // Adding the same sink twice keeps one entry, so the later loop tells it once.
    if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
    // A new sink starts on the default; only a chosen device needs telling.
    if (const auto& device = m_store->state().audioSettings.outputDeviceId)
        sink->setOutputDevice(device);
}

void OutputRouter::forget(PlaybackSink* sink)
{
    std::erase(m_sinks, sink);
}

void OutputRouter::routeAllOutputs()
{
    // An unset device is passed on as well, which is how sinks return to the default.
    const auto& device = m_store->state().audioSettings.outputDeviceId;
    for (PlaybackSink* sink : m_sinks)
        sink->setOutputDevice(device);
}

void OutputRouter::onStoreChanged(const AppState& old, const AppState& now)
{
    if (old.audioSettings.outputDeviceId != now.audioSettings.outputDeviceId)
        routeAllOutputs();
}

} // namespace vemra::client::voice
