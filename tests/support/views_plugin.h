#pragma once

// The client's QML module is linked in statically: a test that loads its types imports it once.

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VemraPlugin)
