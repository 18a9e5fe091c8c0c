#pragma once

#include <QString>

namespace vemra::host {

// Which scene-graph renderer draws the window. This UI has no shader effects, so Qt Quick's
// software renderer draws it fully; where OpenGL itself is emulated on the CPU (llvmpipe in virtual
// machines, remote desktops and CI) the software renderer is several times cheaper in start-up
// time and memory, while a real GPU keeps OpenGL.
enum class RenderBackend { Default, Software };

struct RenderEnvironment {
    QString override; // VEMRA_RENDERER: "software" or "opengl"; anything else is no override
    bool toolkitChoiceSet = false; // QT_QUICK_BACKEND or QSG_RHI_BACKEND set: the toolkit decides
    bool softwareGlForced = false; // LIBGL_ALWAYS_SOFTWARE set to a true value
    bool gpuRenderNodePresent = true; // a /dev/dri/renderD* node: a GPU driver may serve OpenGL
};

RenderBackend chooseRenderBackend(const RenderEnvironment& environment);

// The environment of this process and machine.
RenderEnvironment currentRenderEnvironment();

} // namespace vemra::host
