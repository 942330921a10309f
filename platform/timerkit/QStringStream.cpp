/*
 * Converts a QString to UTF-8 and writes the bytes unformatted, ignoring field width.
 */
#include "platform/timerkit/QStringStream.h"

#include <QByteArray>
#include <QString>

#include <ostream>

std::ostream& operator<<(std::ostream& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return out.write(utf8.constData(), utf8.size());
}
