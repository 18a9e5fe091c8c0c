/*
 * Resolves one entry function from the media module and keeps the engine it returns; both
 * factories go through engine(), so whichever is called first triggers the load.
 */
#include "voice/voice_engine_loader.h"

#include "voice/voice_engine.h"

#include <QDir>
#include <QLoggingCategory>

namespace vemra::client::voice {

namespace {
Q_LOGGING_CATEGORY(lcVoiceEngine, "vemra.voice.engine")
}

VoiceEngineLoader::VoiceEngineLoader(const QString& folder)
    : m_library(QDir(folder).filePath(QString::fromLatin1(kVoiceEngineModule)))
{
    // Everything at once: a module that lacks a symbol is refused now, not in the middle of a call.
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

VoiceEngine* VoiceEngineLoader::engine()
{
    if (m_tried)
        return m_engine;
    // Set before the load, so a failure counts as the one try and later calls get the stored null.
    m_tried = true;
    const auto entry = reinterpret_cast<VoiceEngineEntry>(m_library.resolve(kVoiceEngineEntry));
    if (entry)
        m_engine = entry();
    if (!m_engine) {
        m_error = m_library.errorString();
        qCWarning(lcVoiceEngine).noquote() << "voice is not available:" << m_error;
    }
    return m_engine;
}

AudioBackendFactory VoiceEngineLoader::audioBackendFactory()
{
    // The lambda holds `this` and loads nothing until it runs; without an engine it yields null,
    // which callers must expect.
    return [this]() -> std::unique_ptr<AudioBackend> {
        VoiceEngine* media = engine();
        return media ? media->createAudioBackend() : nullptr;
    };
}

MediaRoomMaker VoiceEngineLoader::mediaRoomMaker()
{
    return [this](const MediaRoomOptions& options, const MediaRoomPlayback& playback) -> std::unique_ptr<MediaRoom> {
        VoiceEngine* media = engine();
        return media ? media->createMediaRoom(options, playback) : nullptr;
    };
}

} // namespace vemra::client::voice
