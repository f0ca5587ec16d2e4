/*
 * Builds the IP whitelist dialog and passes its contents both ways. It has six rows, each with an
 * enable box and a first and last address, plus a read-only description, a red warning label and
 * the Set button, and it fills their captions through the lookup given at construction. rows()
 * reads the boxes back into config::IpFilterRows. showCheck() takes a check's outcome and paints
 * each address box red or back to the default colours, storing the choice in a widget property
 * that isPaintedWrong() reads. The warning label changes only when the check says it has decided
 * it.
 */
#include "gui/config/ip_filter_dialog.h"

#include "gui/widgets/control_text.h"
#include "gui/widgets/fitted_text.h"
#include "gui/widgets/page_widgets.h"
#include "gui/widgets/twips.h"
#include "gui/widgets/wheel_guard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rigwell::gui {

frmIPFilter::frmIPFilter(TextLookup lookup, QWidget *parent)
    : QDialog(parent), m_lookup(std::move(lookup))
{
    setObjectName(QStringLiteral("frmIPFilter"));
    setWindowTitle(QStringLiteral("IP Filter Setting"));

    auto *layout = new QVBoxLayout(this);
    m_labWhiteList = new QLabel(this);
    m_labWhiteList->setObjectName(QStringLiteral("labWhiteList"));
    layout->addWidget(m_labWhiteList);

    auto *grid = new QGridLayout;
    // Each row's widgets share one grid row: the enable box (captioned 1 to 6) in column 0, the
    // first address in column 1, a tilde in column 2 and the last address in column 3. Object
    // names use the zero-based row, so row 0 is captioned "1" but named chkEnable_0.
    for (int row = 0; row < kRows; ++row) {
        m_chkEnable[row] = new QCheckBox(QString::number(row + 1), this);
        m_chkEnable[row]->setObjectName(QStringLiteral("chkEnable_%1").arg(row));
        unknownEndsOnClick(m_chkEnable[row]);
        m_txtIPStart[row] = new QLineEdit(this);
        m_txtIPStart[row]->setObjectName(QStringLiteral("txtIPStart_%1").arg(row));
        m_txtIPEnd[row] = new QLineEdit(this);
        m_txtIPEnd[row]->setObjectName(QStringLiteral("txtIPEnd_%1").arg(row));
        grid->addWidget(m_chkEnable[row], row, 0);
        grid->addWidget(m_txtIPStart[row], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("~"), this), row, 2);
        grid->addWidget(m_txtIPEnd[row], row, 3);
    }
    layout->addLayout(grid);

    m_txtDescription = new QPlainTextEdit(this);
    m_txtDescription->setObjectName(QStringLiteral("txtDescription"));
    m_txtDescription->setReadOnly(true);
    // Four lines of text at any DPI (80 pixels at 96 DPI).
    m_txtDescription->setMaximumHeight(twipsToPixels(this, 1200, Qt::Vertical));
    layout->addWidget(m_txtDescription);
    m_labWarning = new QLabel(this);
    m_labWarning->setObjectName(QStringLiteral("labWarning"));
    m_labWarning->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(m_labWarning);
    m_cmdSetIPFilter = new QPushButton(this);
    m_cmdSetIPFilter->setObjectName(QStringLiteral("cmdSetIPFilter"));
    layout->addWidget(m_cmdSetIPFilter, 0, Qt::AlignRight);
    // Set writes the whitelist: only a press of its own sends it, never Return in a box.
    noDefaultButtons(*this);

    // Captions are filled before the dialog is first shown; calling Form_Load again reads all four
    // texts from the lookup anew.
    Form_Load();
}

void frmIPFilter::Form_Load()
{
    const QString section = QStringLiteral("IPFilter");
    setControlText(m_txtDescription, m_lookup(section, QStringLiteral("Description")));
    setControlText(m_labWhiteList, m_lookup(section, QStringLiteral("WhileList")));
    setControlText(m_labWarning, m_lookup(section, QStringLiteral("Warning")));
    setControlText(m_cmdSetIPFilter, m_lookup(section, QStringLiteral("Set")));
}

config::IpFilterRows frmIPFilter::rows() const
{
    config::IpFilterRows rows;
    for (int row = 0; row < kRows; ++row) {
        config::IpFilterRow &r = rows[size_t(row)];
        r.start = m_txtIPStart[size_t(row)]->text();
        r.end = m_txtIPEnd[size_t(row)]->text();
        // A tri-state box maps onto two flags: checked gives enabled true and enableChosen true,
        // unchecked gives false and true, and partially checked gives false and false, meaning no
        // choice has been made for that row yet.
        const Qt::CheckState enable = m_chkEnable[size_t(row)]->checkState();
        r.enabled = enable == Qt::Checked;
        r.enableChosen = enable != Qt::PartiallyChecked;
    }
    return rows;
}

void frmIPFilter::showCheck(const config::IpFilterCheck &check)
{
    // Every box is repainted on each call, so a box corrected since the last check goes back to
    // normal colours.
    for (int row = 0; row < kRows; ++row) {
        paint(m_txtIPStart[size_t(row)], check.startWrong[size_t(row)]);
        paint(m_txtIPEnd[size_t(row)], check.endWrong[size_t(row)]);
    }
    // When the check left the warning undecided, the label keeps both its current text and its
    // visibility.
    if (!check.warningDecided)
        return;
    // The text is replaced only when the warning is shown; a hidden warning keeps its previous
    // caption.
    if (check.warningShown)
        setFittedText(m_labWarning, check.warningText);
    m_labWarning->setVisible(check.warningShown);
}

void frmIPFilter::paint(QLineEdit *box, bool wrong)
{
    // The flag is stored apart from the palette, so isPaintedWrong reads this property and never
    // compares colours.
    box->setProperty("paintedWrong", wrong);
    if (!wrong) {
        // A default-constructed palette drops the red override, so the box returns to default
        // colours.
        box->setPalette(QPalette());
        return;
    }
    // Starts from the box's current palette and changes only the Base (background) role, leaving
    // text and other colours as they were.
    QPalette red = box->palette();
    red.setColor(QPalette::Base, Qt::red);
    box->setPalette(red);
}

bool frmIPFilter::isPaintedWrong(const QLineEdit *box)
{
    return box->property("paintedWrong").toBool();
}

void frmIPFilter::showHourglass(bool on)
{
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

} // namespace rigwell::gui
