#pragma once

#include <QLabel>

namespace rigwell::gui {

// A wrapped text box whose every line can be read: a text that needs more lines than the box
// holds is drawn with its start and its end and "…" between them, so both the time at its start
// and the file name at its end stay in view; text() keeps the whole text.
class StatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusLabel(QWidget *parent = nullptr);

    // The text as drawn.
    QString shownText() const;
    // Where the text is drawn, inside the frame and margin.
    QRect textRect() const;
    // Lines `text` takes when wrapped (at blanks, or anywhere in a long path) to `width` pixels.
    static int wrappedLineCount(const QString &text, const QFont &font, int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool fits(const QString &text) const;

    QString m_measuredText;
    int m_measuredWidth = -1;
    int m_measuredHeight = 0;
};

} // namespace rigwell::gui
