#include "client_root.h"

#include <vemra/build_settings.h>

namespace vemra::client {

ClientRoot::ClientRoot(ClientConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
{ }

QString ClientRoot::version() const
{
    return QString::fromLatin1(build::version);
}

} // namespace vemra::client
