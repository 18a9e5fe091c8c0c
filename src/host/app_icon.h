#pragma once

#include <QIcon>

namespace vemra::host {

// The application icon, drawn at start so that no image file has to ship with the program.
QIcon applicationIcon();

} // namespace vemra::host
