/*
 * Reads and edits ini-style desktop files line by line, and builds the quoted program path for
 * their Exec key. Both readKey and writeKey split the file into lines, find the group by its
 * header and compare trimmed key names; writeKey then joins the changed lines and hands them to
 * writeFileAtomically, so readers see either the old file or the new one. A missing file counts as
 * having no lines, which lets writeKey create it.
 */
#include "desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vemra::host::platform::linux_desktop {

QString execQuoted(const QString& programPath)
{
    // A "$" in the path becomes "\$" in the loop and "\\$" after the replacement below; a
    // backslash ends up as four. "%" is doubled because Exec reads a single one as the start of a
    // field code.
    QString quoted;
    for (QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    // The Exec value is itself a string value, whose escape character is the backslash as well.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

QStringList readLines(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

bool isGroupHeader(const QString& line)
{
    return line.startsWith(QLatin1Char('['));
}

} // namespace

QString readKey(const QString& filePath, const QString& group, const QString& key)
{
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    for (const QString& raw : readLines(filePath)) {
        const QString line = raw.trimmed();
        if (isGroupHeader(line)) {
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        // Only the first "=" separates, so a value may contain more; a line starting with "=" has
        // no key and is passed over.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

bool writeKey(const QString& filePath, const QString& group, const QString& key, const QString& value)
{
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    QStringList lines = readLines(filePath);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString entry = key + QLatin1Char('=') + value;

    // The group runs from its header to the next header, or to the last line when none follows.
    qsizetype groupAt = -1;
    qsizetype groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (!isGroupHeader(line))
            continue;
        if (groupAt >= 0) {
            groupEnd = i;
            break;
        }
        if (line == header)
            groupAt = i;
    }
    if (groupAt < 0) {
        lines << header << entry;
    } else {
        bool replaced = false;
        for (qsizetype i = groupAt + 1; i < groupEnd; ++i) {
            const QString line = lines.at(i).trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed() == key) {
                lines[i] = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            // For "[A]", "x=1", "", "[B]" the end of A is 3; stepping back over the blank line
            // gives 2, so the new key lands right after "x=1" and the blank line still separates
            // the groups.
            qsizetype insertAt = groupEnd;
            while (insertAt > groupAt + 1 && lines.at(insertAt - 1).trimmed().isEmpty())
                --insertAt;
            lines.insert(insertAt, entry);
        }
    }
    return writeFileAtomically(filePath, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

bool writeFileAtomically(const QString& filePath, const QByteArray& contents)
{
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write makes commit answer false, so the result is not tested here; without a
    // successful commit the old file stays.
    file.write(contents);
    return file.commit();
}

} // namespace vemra::host::platform::linux_desktop
