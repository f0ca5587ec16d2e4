#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace rigwell::ini {

// An INI file read and written key by key, following the Windows profile rules the program's
// files were made for:
// - a missing file, section or key reads as "";
// - section and key names match without regard to case;
// - blanks around "=" belong to neither key nor value (so a value's own outer blanks are lost);
// - the first of duplicate keys wins, for reading and for writing;
// - WriteKey creates a missing file or section and changes a key in place, keeping every other
//   line (comments, order, lines it does not understand).
// Files are read as UTF-8 (with or without BOM, Latin-1 when the bytes are not UTF-8) and
// written as UTF-8 with CR LF, always replaced atomically; two instances writing keys of one file
// (a tag file) take turns, so neither loses the other's key. Reads come from a cache that is
// refreshed when the file's time stamps or size change, so edits by others are seen: every read
// checks the file, except inside a ReadSession, which checks it once.
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QString &fileName);
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    const QString &FileName() const { return m_fileName; }
    // Binds the instance to another file. Changes of an open batch are written first.
    void setFileName(const QString &path);
    // Bytes of a file the caller has read (and checked), so what was checked is what is read:
    // reads are served from them and never look at the disk; writes fail.
    void setContent(const QByteArray &bytes);

    QString GetKey(const QString &section, const QString &key) const;
    // Whether the section holds the key (GetKey cannot tell a missing key from an empty one).
    bool HasKey(const QString &section, const QString &key) const;
    // GetKey with NUL characters removed, for the readers that must not see them.
    QString getKeyNoNul(const QString &section, const QString &key) const;

    // Calls visit(key, value) for every key of a section as GetKey reads it: the key case-folded
    // (GetKey finds it by that name), the value without its outer blanks (valid during the call);
    // the first of duplicates only, also across a repeated section. In no particular order.
    void ForEachKey(const QString &section,
                    const std::function<void(const QString &key, QStringView value)> &visit) const;
    // Sets a value. False (and the file unchanged) when the names or the value cannot be stored
    // or the file cannot be written; lastError() then tells why. Inside a batch the file is
    // written when the batch ends.
    bool WriteKey(const QString &section, const QString &key, const QString &value);

    // Writes `content` as the whole file in the file's write turn, as WriteKey takes it, so no
    // key another instance writes meanwhile is lost: replaced, or (onlyNew) made only where no
    // file is there at the rename, a file made meanwhile staying as it is. False (lastError()
    // set) when it could not be written.
    bool WriteWhole(const QByteArray &content, bool onlyNew);

    // Reason of the last failed WriteKey, WriteWhole or batch; empty after a success.
    const QString &lastError() const { return m_lastError; }

    // Inside a batch: forgets what the file holds, so the batch replaces it with only the keys
    // written after this call (a file written whole, as a writer that deletes it first means).
    // The old file stays until the batch writes.
    void startEmpty();

    // How a file is put on disk; writeFileAtomically unless a test gives one that fails.
    using FileWriter = std::function<bool(const QString &path, const QByteArray &content, QString *error)>;
    void setFileWriter(FileWriter writer) { m_writer = std::move(writer); }
    const FileWriter &fileWriter() const { return m_writer; }

    static QString withoutNul(QString text);

    // Collects every WriteKey of its lifetime and writes the file once, at its end (or at
    // finish()). Batches may nest; the outermost one writes. A failed write keeps the old file,
    // drops the collected changes and is reported by finish() and lastError(). The IniFile must
    // outlive the batch.
    class Batch
    {
    public:
        explicit Batch(IniFile &file);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        // Ends the batch now; true when the file was written (or nothing needed writing).
        // An inner batch returns true: the outermost one writes.
        bool finish();
        // Ends the outermost batch without writing: the collected changes are dropped and the
        // file stays as it is.
        void cancel();

    private:
        IniFile &m_file;
        bool m_finished = false;
        bool m_ok = true;
    };

    // Trusts the cache for its lifetime after one check of the file, so a table's worth of reads
    // costs one look at the file instead of one per key. Our own writes are still seen (they go
    // through the cache); changes by others are seen from the next read after the session.
    // Sessions may nest; the outermost one ends the trust. The IniFile must outlive the session.
    class ReadSession
    {
    public:
        explicit ReadSession(const IniFile &file);
        ~ReadSession();
        ReadSession(const ReadSession &) = delete;
        ReadSession &operator=(const ReadSession &) = delete;

    private:
        const IniFile &m_file;
    };

private:
    struct Section
    {
        QString name;                // case-folded; empty for the lines before the first header
        QStringList lines;           // the header line first (when there is one)
        QHash<QString, int> keys;    // case-folded key -> index in `lines`, first one wins
        int insertAt = 0;            // where a new key goes: after the last non-blank line
    };
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0;   // ns since the epoch
        qint64 changed = 0;
        bool operator==(const Stamp &) const = default;
    };

    static Stamp stampOf(const QString &path);
    // `forWrite`: look at the file even inside a read session, so a write never overwrites a
    // change made by others.
    void refresh(bool forWrite = false) const;
    void parse(const QString &text) const;
    static void indexLine(Section &section, int index);
    const QString *findLine(const QString &foldedSection, const QString &foldedKey,
                            Section **owner = nullptr, int *index = nullptr) const;
    bool save();

    QString m_fileName;
    QString m_lastError;
    FileWriter m_writer;
    int m_batchDepth = 0;
    bool m_pending = false;   // changes of a batch not yet written

    bool m_fromContent = false;   // setContent: no file behind the reads
    mutable int m_readDepth = 0;
    mutable bool m_checkedInSession = false;   // the file was looked at in this read session
    mutable bool m_loaded = false;
    mutable Stamp m_stamp;
    mutable std::vector<Section> m_sections;
    mutable QHash<QString, QList<int>> m_sectionIndex;   // case-folded name -> every occurrence
};

} // namespace rigwell::ini
