#pragma once

#include <QString>

namespace vemra::host::platform::linux_desktop {

// Quotes a program path for the Exec key of a desktop entry (quoting and escaping rules of the
// freedesktop.org desktop entries), so that no character of the path can change the command.
QString execQuoted(const QString& programPath);

// Reads the value of `key` in the group `group` of an ini-style file; null when absent.
QString readKey(const QString& filePath, const QString& group, const QString& key);

// Sets `key` to `value` in `group` of an ini-style file, keeping every other line as it was;
// creates the file, the group or the key as needed. Written atomically. True on success.
bool writeKey(const QString& filePath, const QString& group, const QString& key, const QString& value);

// Writes a whole file atomically, creating its folder. True on success.
bool writeFileAtomically(const QString& filePath, const QByteArray& contents);

} // namespace vemra::host::platform::linux_desktop
