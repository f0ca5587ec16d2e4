#include "gui/platform/qt_prompter.h"

#include "gui/widgets/twips.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLayout>
#include <QLineEdit>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>

namespace rigwell::platform {

namespace {

QString titleOrProgramName(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("RigwellConsole") : title;
}

// Texts written for Windows break lines with CR or CR LF; a Qt label breaks only on LF.
QString withLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoDefaultNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// A file dialog as large in inches as at 96 DPI (10155 x 7620 twips), and wide enough that its
// name box shows the proposed name whole (default names differ at their end: address, date).
void sizeFileDialog(QFileDialog &dialog, const QString &name)
{
    dialog.ensurePolished();
    QSize size(std::max(dialog.sizeHint().width(), rigwell::gui::twipsToPixels(&dialog, 10155)),
               std::max(dialog.sizeHint().height(), rigwell::gui::twipsToPixels(&dialog, 7620, Qt::Vertical)));
    dialog.resize(size);
    if (QLayout *layout = dialog.layout())
        layout->activate();
    if (auto *box = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); box && !name.isEmpty()) {
        const QFontMetrics metrics(box->font());
        // The text, the box's frame and margins, and room for the cursor.
        const int wanted = metrics.horizontalAdvance(name) + 4 * metrics.averageCharWidth();
        if (box->width() < wanted)
            dialog.resize(size.width() + wanted - box->width(), size.height());
    }
}

} // namespace

MessageAnswer QtPrompter::message(MessageIcon icon, const QString &title, const QString &text,
                                  MessageButtons buttons)
{
    QMessageBox box(boxIcon(icon), titleOrProgramName(title), withLineBreaks(text),
                    boxButtons(buttons), owner());
    // The first button is the default one, as on the boxes the users know, except where a
    // question guards a replacement.
    box.setDefaultButton(buttons == MessageButtons::YesNoDefaultNo ? QMessageBox::No
                         : buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel
                             ? QMessageBox::Yes
                             : QMessageBox::Ok);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        return dismissAnswer(buttons);
    }
}

std::optional<QString> QtPrompter::inputText(const QString &title, const QString &prompt,
                                             const QString &defaultText)
{
    QInputDialog dialog(owner());
    dialog.setWindowTitle(titleOrProgramName(title));
    dialog.setLabelText(withLineBreaks(prompt));
    dialog.setTextValue(defaultText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtPrompter::openFileName(const FileDialogRequest &request)
{
    return fileName(request, false);
}

std::optional<QString> QtPrompter::saveFileName(const FileDialogRequest &request)
{
    return fileName(request, true);
}

std::optional<quint32> QtPrompter::colour(quint32 initial)
{
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(QRgb(initial)), owner());
    if (!chosen.isValid())
        return std::nullopt;
    return quint32(chosen.rgb() & 0xFFFFFF);
}

std::optional<QString> QtPrompter::fileName(const FileDialogRequest &request, bool save)
{
    QFileDialog dialog(owner(), titleOrProgramName(request.title), request.folder,
                       request.filter);
    // Qt's own dialog: it adds the suffix before its replace question, at every desktop's DPI.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    sizeFileDialog(dialog, QFileInfo(request.proposedName).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QWidget *QtPrompter::owner() const
{
    // A box opens over the window that asks, which is not always the main window.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return m_parent;
}

} // namespace rigwell::platform
