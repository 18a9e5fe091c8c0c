/*
 * Finds the handler by the message's text `type` and calls it directly, so a true result comes
 * only after the handler has returned.
 */
#include "wire/gateway_dispatch.h"

namespace vemra::client::wire {

GatewayDispatch::GatewayDispatch(QObject* parent)
    : QObject(parent)
{ }

bool GatewayDispatch::dispatch(const QJsonObject& message)
{
    const QJsonValue type = message.value(QLatin1String("type"));
    if (!type.isString())
        return false;
    const auto it = m_table.constFind(type.toString());
    if (it == m_table.constEnd())
        return false;
    (*it)(message);
    return true;
}

} // namespace vemra::client::wire
