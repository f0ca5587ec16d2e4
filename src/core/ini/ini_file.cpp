#include "core/ini/ini_file.h"

#include "core/platform/text_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rigwell::ini {

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

QString valueOf(const QString &line)
{
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

// A write's turn at a file that two instances may write key by key (the tag file of one
// controller open in both): held from the re-read to the rename, so neither replaces the file
// with a copy that lacks the key the other has just written. The other waits in flock for the
// few milliseconds a write takes. The lock file beside it (".<name>.lock") goes with the turn; a
// waiter that got the lock of a file removed meanwhile takes the one at the path. Where no lock
// file can be made (a folder that takes none), the write goes on without a turn.
class WriteTurn
{
public:
    explicit WriteTurn(const QString &file)
    {
        const QFileInfo info(file);
        m_path = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock"));
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                return;
            struct stat held {}, current {};
            if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::stat(m_path.constData(), &current) == 0
                && held.st_dev == current.st_dev && held.st_ino == current.st_ino)
                m_fd = fd;
            else
                ::close(fd);
        }
    }
    ~WriteTurn()
    {
        if (m_fd < 0)
            return;
        ::unlink(m_path.constData());
        ::close(m_fd);
    }
    WriteTurn(const WriteTurn &) = delete;
    WriteTurn &operator=(const WriteTurn &) = delete;

private:
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{
}

void IniFile::setFileName(const QString &path)
{
    if (path == m_fileName)
        return;
    if (m_pending) {
        m_pending = false;
        save();
    }
    m_fileName = path;
    m_fromContent = false;
    m_checkedInSession = false;
    m_loaded = false;
    m_stamp = {};
    m_sections.clear();
    m_sectionIndex.clear();
}

void IniFile::setContent(const QByteArray &bytes)
{
    setFileName(QString());
    m_fromContent = true;
    parse(platform::decodeText(bytes));
    m_loaded = true;
}

QString IniFile::GetKey(const QString &section, const QString &key) const
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (sectionName.isEmpty() || keyName.isEmpty())
        return {};
    refresh();
    const QString *line = findLine(sectionName.toCaseFolded(), keyName.toCaseFolded());
    return line ? valueOf(*line) : QString();
}

bool IniFile::HasKey(const QString &section, const QString &key) const
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (sectionName.isEmpty() || keyName.isEmpty())
        return false;
    refresh();
    return findLine(sectionName.toCaseFolded(), keyName.toCaseFolded()) != nullptr;
}

void IniFile::ForEachKey(const QString &section,
                         const std::function<void(const QString &key, QStringView value)> &visit) const
{
    const QString sectionName = section.trimmed();
    if (sectionName.isEmpty())
        return;
    refresh();
    const auto occurrences = m_sectionIndex.constFind(sectionName.toCaseFolded());
    if (occurrences == m_sectionIndex.constEnd())
        return;
    const bool repeated = occurrences->size() > 1;
    QSet<QString> seen;   // only needed when the section repeats
    for (int sectionIndex : *occurrences) {
        const Section &found = m_sections[std::size_t(sectionIndex)];
        for (auto key = found.keys.cbegin(); key != found.keys.cend(); ++key) {
            if (repeated) {
                if (seen.contains(key.key()))
                    continue;
                seen.insert(key.key());
            }
            const QString &line = found.lines[key.value()];
            visit(key.key(), QStringView(line).mid(line.indexOf(u'=') + 1).trimmed());
        }
    }
}

QString IniFile::getKeyNoNul(const QString &section, const QString &key) const
{
    return withoutNul(GetKey(section, key));
}

QString IniFile::withoutNul(QString text)
{
    text.remove(QChar(u'\0'));
    return text;
}

bool IniFile::WriteKey(const QString &section, const QString &key, const QString &value)
{
    m_lastError.clear();
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (m_fileName.isEmpty()) {
        m_lastError = m_fromContent ? QStringLiteral("The INI text read cannot be written.")
                                    : QStringLiteral("No INI file is chosen.");
        return false;
    }
    if (sectionName.isEmpty() || sectionName.contains(u']') || hasLineBreak(sectionName)) {
        m_lastError = QStringLiteral("\"%1\" cannot be a section name.").arg(section);
        return false;
    }
    if (keyName.isEmpty() || keyName.contains(u'=') || keyName.startsWith(u'[')
        || keyName.startsWith(u';') || hasLineBreak(keyName)) {
        m_lastError = QStringLiteral("\"%1\" cannot be a key name.").arg(key);
        return false;
    }
    if (hasLineBreak(value)) {
        m_lastError = QStringLiteral("The value of %1 cannot hold a line break.").arg(keyName);
        return false;
    }

    // A single write takes its turn; a batch writes a file of its own making at its end.
    std::optional<WriteTurn> turn;
    if (m_batchDepth == 0)
        turn.emplace(m_fileName);
    refresh(true);
    if (m_stamp.exists && !m_loaded) {
        // The file is there but could not be read: writing would lose what it holds.
        m_lastError = QStringLiteral("Cannot read %1.").arg(m_fileName);
        return false;
    }

    const QString foldedSection = sectionName.toCaseFolded();
    const QString foldedKey = keyName.toCaseFolded();
    Section *owner = nullptr;
    int index = 0;
    if (findLine(foldedSection, foldedKey, &owner, &index)) {
        QString &line = owner->lines[index];
        line = line.left(line.indexOf(u'=')).trimmed() + u'=' + value;
    } else if (const auto found = m_sectionIndex.constFind(foldedSection);
               found != m_sectionIndex.constEnd()) {
        // Lines after insertAt are blank, so no key index moves.
        Section &target = m_sections[found->first()];
        target.lines.insert(target.insertAt, keyName + u'=' + value);
        target.keys.insert(foldedKey, target.insertAt);
        ++target.insertAt;
    } else {
        Section added;
        added.name = foldedSection;
        added.lines = {u'[' + sectionName + u']', keyName + u'=' + value};
        added.keys.insert(foldedKey, 1);
        added.insertAt = 2;
        m_sectionIndex[foldedSection].append(int(m_sections.size()));
        m_sections.push_back(std::move(added));
    }

    if (m_batchDepth > 0) {
        m_pending = true;
        return true;
    }
    return save();
}

IniFile::Stamp IniFile::stampOf(const QString &path)
{
    // A plain stat: every cached read asks it, and QFileInfo's local-time conversions made that
    // the main cost of reading a table's worth of keys.
    Stamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = st.st_size;
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

void IniFile::refresh(bool forWrite) const
{
    if (m_pending || m_fromContent)
        return;   // a batch's changes are newer than the file; given bytes have no file
    if (m_fileName.isEmpty()) {
        m_loaded = false;
        m_stamp = {};
        parse({});
        return;
    }
    if (m_readDepth > 0) {
        if (m_checkedInSession && m_loaded && !forWrite)
            return;
        m_checkedInSession = true;
    }
    const Stamp current = stampOf(m_fileName);
    if (m_loaded && current == m_stamp)
        return;
    m_stamp = current;
    m_loaded = true;
    QString text;
    if (current.exists) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly) || !QFileInfo(m_fileName).isFile()) {
            m_loaded = false;   // tried again at the next access
            parse({});
            return;
        }
        text = platform::decodeText(file.readAll());
    }
    parse(text);
}

void IniFile::parse(const QString &text) const
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_sections.emplace_back();   // the lines before the first header
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();   // the end of the last line, not a line of its own
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            Section section;
            section.name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed().toCaseFolded();
            section.lines.append(line);
            section.insertAt = 1;
            m_sectionIndex[section.name].append(int(m_sections.size()));
            m_sections.push_back(std::move(section));
            continue;
        }
        Section &section = m_sections.back();
        section.lines.append(line);
        indexLine(section, int(section.lines.size()) - 1);
    }
}

void IniFile::indexLine(Section &section, int index)
{
    const QString trimmed = section.lines[index].trimmed();
    if (trimmed.isEmpty())
        return;
    section.insertAt = index + 1;
    if (trimmed.startsWith(u';'))
        return;
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0)
        return;
    const QString key = trimmed.left(equals).trimmed().toCaseFolded();
    if (!key.isEmpty() && !section.keys.contains(key))
        section.keys.insert(key, index);
}

const QString *IniFile::findLine(const QString &foldedSection, const QString &foldedKey,
                                 Section **owner, int *index) const
{
    const auto occurrences = m_sectionIndex.constFind(foldedSection);
    if (occurrences == m_sectionIndex.constEnd())
        return nullptr;
    for (int sectionIndex : *occurrences) {
        Section &section = m_sections[sectionIndex];
        const auto key = section.keys.constFind(foldedKey);
        if (key == section.keys.constEnd())
            continue;
        if (owner)
            *owner = &section;
        if (index)
            *index = *key;
        return &section.lines[*key];
    }
    return nullptr;
}

bool IniFile::save()
{
    QStringList all;
    for (const Section &section : m_sections)
        all += section.lines;
    QString text = all.join(QStringLiteral("\r\n"));
    if (!all.isEmpty())
        text += QStringLiteral("\r\n");
    QString error;
    const bool written = m_writer ? m_writer(m_fileName, text.toUtf8(), &error)
                                  : platform::writeFileAtomically(m_fileName, text.toUtf8(), &error);
    if (!written) {
        m_lastError = QStringLiteral("Cannot write %1: %2").arg(m_fileName, error);
        m_loaded = false;   // forget the change; the next access reads the file as it is
        return false;
    }
    m_stamp = stampOf(m_fileName);
    m_loaded = true;
    return true;
}

bool IniFile::WriteWhole(const QByteArray &content, bool onlyNew)
{
    m_lastError.clear();
    if (m_fileName.isEmpty()) {
        m_lastError = QStringLiteral("No INI file is chosen.");
        return false;
    }
    const WriteTurn turn(m_fileName);
    QString error;
    const bool written = onlyNew ? platform::createFileAtomically(m_fileName, content, nullptr, &error)
                                 : platform::writeFileAtomically(m_fileName, content, &error);
    m_loaded = false;   // read again at the next access
    if (!written) {
        m_lastError = QStringLiteral("Cannot write %1: %2").arg(m_fileName, error);
        return false;
    }
    return true;
}

void IniFile::startEmpty()
{
    if (m_batchDepth == 0)
        return;
    // The stamp stays: the next read after a failed write sees the old file again.
    parse({});
    m_loaded = true;
    m_pending = true;
}

IniFile::ReadSession::ReadSession(const IniFile &file)
    : m_file(file)
{
    ++m_file.m_readDepth;
}

IniFile::ReadSession::~ReadSession()
{
    if (--m_file.m_readDepth == 0)
        m_file.m_checkedInSession = false;
}

IniFile::Batch::Batch(IniFile &file)
    : m_file(file)
{
    ++m_file.m_batchDepth;
}

IniFile::Batch::~Batch()
{
    finish();
}

bool IniFile::Batch::finish()
{
    if (m_finished)
        return m_ok;
    m_finished = true;
    if (--m_file.m_batchDepth > 0 || !m_file.m_pending)
        return m_ok = true;
    m_file.m_pending = false;
    return m_ok = m_file.save();
}

void IniFile::Batch::cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    if (--m_file.m_batchDepth > 0 || !m_file.m_pending)
        return;
    m_file.m_pending = false;
    m_file.m_loaded = false;   // the next access reads the file as it is
}

} // namespace rigwell::ini
