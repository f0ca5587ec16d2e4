#include "core/platform/text_files.h"

#include <QSaveFile>
#include <QStringDecoder>

namespace rigwell::platform {

QString decodeText(const QByteArray &bytes)
{
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(body);
}

bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // QSaveFile::commit() does not see a flush that fails or a write the disk took only part of
    // (full disk, size limit), so both are checked before the new file replaces the old one.
    if (file.write(content) != content.size() || !file.flush() || file.size() != content.size()) {
        if (error)
            *error = QStringLiteral("the disk took only part of the data");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace rigwell::platform
