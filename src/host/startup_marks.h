#pragma once

class QQuickWindow;

namespace vemra::host {

// Start-up benchmarks read these lines on standard error (category vemra.host.startup at info
// level; without it nothing is watched): "first frame", the first frame of all; "sign-in form
// frame", the first that shows the sign-in form; "messages frame", the first that shows a channel's
// messages down to the newest. Each is told once.
void announceStartupFrames(QQuickWindow* window);

} // namespace vemra::host
