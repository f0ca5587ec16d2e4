#pragma once

#include <QObject>
#include <QString>

namespace rigwell::state {

// The status text as the box shows it: control characters (a controller's raw bytes) written as
// the escapes \r, \n, \t or \xHH, so they are read instead of drawn as boxes.
QString shownStatusText(const QString &text);

// The one text of progress and failure reports (`txtStatus`): each report replaces it. Core
// writes it; the main window shows it.
class StatusBox : public QObject
{
    Q_OBJECT
public:
    explicit StatusBox(QObject *parent = nullptr) : QObject(parent) {}

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        m_text = text;
        emit textChanged(m_text);
    }
    void clear() { setText(QString()); }
    // What an operation of a subsystem that is not built yet reports in its place.
    void reportNotAvailable(const QString &name) { setText(name + QStringLiteral(" is not available yet.")); }

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};

} // namespace rigwell::state
