/*
 * Picks between Qt Quick's default renderer and its software renderer in two steps:
 * currentRenderEnvironment() reads variables and device nodes, and chooseRenderBackend() decides
 * from that struct alone, so a decision can be checked with made-up values. Explicit choices
 * outrank what was detected about the machine.
 */
#include "render_backend.h"

#include <QDir>

namespace vemra::host {

RenderBackend chooseRenderBackend(const RenderEnvironment& environment)
{
    const QString override = environment.override.trimmed().toLower();
    if (override == QLatin1String("software"))
        return RenderBackend::Software;
    if (override == QLatin1String("opengl") || environment.toolkitChoiceSet)
        return RenderBackend::Default;
    // Without a render node no GPU driver can serve OpenGL: Mesa would emulate it on the CPU.
    if (environment.softwareGlForced || !environment.gpuRenderNodePresent)
        return RenderBackend::Software;
    return RenderBackend::Default;
}

RenderEnvironment currentRenderEnvironment()
{
    RenderEnvironment environment;
    environment.override = qEnvironmentVariable("VEMRA_RENDERER");
    environment.toolkitChoiceSet
        = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    const QString forced = qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE").trimmed().toLower();
    environment.softwareGlForced = !forced.isEmpty() && forced != QLatin1String("0") && forced != QLatin1String("false");
#ifdef Q_OS_LINUX
    // Device nodes are not regular files to QDir, hence the System filter; a missing /dev/dri
    // gives an empty list and so counts as no render node.
    environment.gpuRenderNodePresent
        = !QDir(QStringLiteral("/dev/dri")).entryList({ QStringLiteral("renderD*") }, QDir::System).isEmpty();
#endif
    return environment;
}

} // namespace vemra::host
