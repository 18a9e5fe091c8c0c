#pragma once

#include "voice/capture.h"

#include <QObject>
#include <vector>

namespace vemra::client {
class AppStore;
struct AppState;
} // namespace vemra::client

namespace vemra::client::voice {

// Sends every remote sound (voices, shared screens) to the chosen output device: a sink is routed
// when it is added and all of them again when the choice changes. Going back to the system default
// moves the playing sinks back at once rather than leaving them on a device the user turned away
// from. A sink is forgotten before it goes.
class OutputRouter : public QObject {
    Q_OBJECT
public:
    explicit OutputRouter(AppStore* store, QObject* parent = nullptr);

    void routeOutput(PlaybackSink* sink);
    void forget(PlaybackSink* sink);
    void routeAllOutputs();

private:
    void onStoreChanged(const AppState& old, const AppState& now);

    AppStore* m_store;
    std::vector<PlaybackSink*> m_sinks;
};

} // namespace vemra::client::voice
