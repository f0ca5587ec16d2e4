/*
 * Tests the prompter's message boxes, input box and file dialogs, and the desktop document opener,
 * by acting on each modal dialog while the prompter's blocking call runs it. whenModal polls from
 * a timer for the active modal widget and hands it to a check that reads it and then clicks,
 * accepts or rejects it. Whatever is left open is rejected, so a failed check cannot leave the
 * call blocked. A dialog that opens a question of its own gets a second whenModal armed from
 * inside the first. The file dialog tests point QSettings at a temporary folder, and the opener
 * test routes file URLs to a catcher object.
 */
#include "gui/platform/desktop_document_opener.h"
#include "gui/platform/qt_prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell::platform;

namespace {

// Acts on the modal dialog as soon as it shows. Should it never show, or stay open, every dialog
// is rejected after a few seconds so the test cannot hang.
void whenModal(std::function<void(QWidget *)> act)
{
    // The timer outlives this function, which returns at once: the event loop of the prompter call
    // that follows fires it, and it frees itself with deleteLater once it has acted or given up.
    auto *timer = new QTimer;
    // Shared so every copy of the lambda counts the same polls.
    auto ticks = std::make_shared<int>(0);
    // The timer is the connection's context, so the connection goes when the timer is deleted.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, act] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Scheduled before act, because an ASSERT failing inside act returns from it early.
            timer->deleteLater();
            act(modal);
            // An ASSERT in act returned before closing the dialog; rejecting it lets the prompter
            // call return so the test can report the failure.
            if (QApplication::activeModalWidget() == modal) {   // a failed check left it open
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
            }
            return;
        }
        // 500 polls of 10 ms each is about five seconds with no modal dialog seen.
        if (++*ticks > 500) {
            timer->deleteLater();
            // Rejects every top-level QDialog, whichever one the prompter may have opened.
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(widget))
                    dialog->reject();
            }
        }
    });
    timer->start(10);
}

// Each ASSERT returns only from this function; whenModal then rejects the box that is still open.
void clickButton(QWidget *modal, QMessageBox::StandardButton which)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
}

// Pairs each button set with the button clicked and the answer the prompter must give; for example
// YesNoCancel with No clicked must give MessageAnswer::No.
TEST(QtPrompter, MapsTheButtonPressed)
{
    const struct
    {
        MessageButtons buttons;
        QMessageBox::StandardButton click;
        MessageAnswer answer;
    } cases[] = {
        {MessageButtons::Ok, QMessageBox::Ok, MessageAnswer::Ok},
        {MessageButtons::OkCancel, QMessageBox::Cancel, MessageAnswer::Cancel},
        {MessageButtons::YesNo, QMessageBox::Yes, MessageAnswer::Yes},
        {MessageButtons::YesNo, QMessageBox::No, MessageAnswer::No},
        {MessageButtons::YesNoCancel, QMessageBox::No, MessageAnswer::No},
        {MessageButtons::YesNoCancel, QMessageBox::Cancel, MessageAnswer::Cancel},
        {MessageButtons::YesNoDefaultNo, QMessageBox::Yes, MessageAnswer::Yes},
    };
    QtPrompter prompter;
    for (const auto &c : cases) {
        // Armed before the call because message() blocks until the box closes; c stays valid since
        // the loop waits on that call.
        whenModal([&](QWidget *modal) { clickButton(modal, c.click); });
        EXPECT_EQ(prompter.message(MessageIcon::Warning, "T", "Text", c.buttons), c.answer)
            << int(c.buttons) << " " << int(c.click);
    }
}

// A question before a destructive action: Return (the default button) answers No.
TEST(QtPrompter, DestructiveQuestionDefaultsToNo)
{
    QtPrompter prompter;
    bool noIsDefault = false;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        // Read before the click, which closes the box; clicking the default button is what Return
        // does.
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        box->defaultButton()->click();
    });
    EXPECT_EQ(prompter.question("Clear?", "T", MessageButtons::YesNoDefaultNo), MessageAnswer::No);
    EXPECT_TRUE(noIsDefault);
}

TEST(QtPrompter, ShowsIconTitleAndText)
{
    QtPrompter prompter;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        // The values are read first, because accept closes the box and lets critical() return.
        box->accept();
    });
    prompter.critical("Please select a file!");
    // critical() is given no title, so the box shows the application-wide one.
    EXPECT_EQ(title, "RigwellConsole");   // no title of its own
    EXPECT_EQ(text, "Please select a file!");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(QtPrompter, InputBoxGivesTheTextOrNothing)
{
    QtPrompter prompter;
    QString shownDefault;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // Reads the default the box showed before replacing it with the typed value.
        shownDefault = dialog->textValue();
        dialog->setTextValue("250");
        dialog->accept();
    });
    EXPECT_EQ(prompter.inputText("Channel 1", "Enter an output value", "100"), QStringLiteral("250"));
    EXPECT_EQ(shownDefault, "100");

    // Rejecting gives no value at all, whatever the box held.
    whenModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    EXPECT_EQ(prompter.inputText("", "Enter alias name", "x"), std::nullopt);
}

TEST(QtPrompter, SaveDialogStartsInTheFolderWithTheProposedName)
{
    QTemporaryDir dir;
    QtPrompter prompter;
    whenModal([](QWidget *modal) {
        ASSERT_NE(qobject_cast<QFileDialog *>(modal), nullptr);
        // The result is the starting folder joined with the proposed name.
        static_cast<QDialog *>(modal)->accept();   // QFileDialog checks the name, then closes
    });
    const FileDialogRequest request{"Save Settings", dir.path(), "Settings (*.txt)", "slot1.txt", ""};
    EXPECT_EQ(prompter.saveFileName(request), dir.filePath("slot1.txt"));

    // The open dialog, rejected, gives no name.
    whenModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    EXPECT_EQ(prompter.openFileName(request), std::nullopt);
}

// A name typed without the suffix where the suffixed file exists: the dialog adds the suffix
// itself and asks before it replaces that file; the answer is the whole name.
TEST(QtPrompter, SaveDialogAddsTheSuffixAndAsksBeforeReplacing)
{
    QTemporaryDir dir;
    // An empty existing file whose name is the typed name plus the suffix.
    QFile existing(dir.filePath("plant.ini"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QtPrompter prompter;
    const FileDialogRequest request{"Save Settings", dir.path(), "Settings (*.ini)", "", "ini"};
    // Refuses the replace question on one pass and accepts it on the other.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString asked;
        whenModal([&asked, answer](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("plant"));
            // Armed before accept, because accept opens the replace question in its own loop.
            whenModal([&asked, answer](QWidget *question) {
                auto *box = qobject_cast<QMessageBox *>(question);
                ASSERT_NE(box, nullptr);
                asked = box->text();
                clickButton(question, answer);
            });
            static_cast<QDialog *>(dialog)->accept();   // checks the name, adds the suffix, asks
            // Refusing the replace leaves the file dialog open, so it is rejected to end the call
            // with no name.
            if (answer == QMessageBox::No)
                dialog->reject();
        });
        const std::optional<QString> chosen = prompter.saveFileName(request);
        // Both passes must have asked about the suffixed name, not the typed one.
        EXPECT_TRUE(asked.contains(QStringLiteral("plant.ini"))) << asked.toStdString();
        if (answer == QMessageBox::Yes)
            EXPECT_EQ(chosen, dir.filePath("plant.ini"));
        else
            EXPECT_EQ(chosen, std::nullopt);
    }
}

// The dialog grows with the DPI, and its name box shows a long default name whole; its list's
// columns hold their texts, also when Qt restores narrower widths an earlier run saved (at
// another DPI).
TEST(QtPrompter, FileDialogIsSizedForTheDpiAndTheDefaultName)
{
    QTemporaryDir dir;
    // Both formats are redirected so the widths Qt restores come only from this test's first run.
    QTemporaryDir settings; // Qt keeps the dialog's column widths there between runs
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QtPrompter prompter;
    const QString name = QStringLiteral("Q-3831-SE-REV-C_192.168.100.200_20261216.ini");
    const FileDialogRequest request{"Save Settings", dir.path(), "Settings (*.ini)", dir.filePath(name), "ini"};
    // An earlier run that left the columns narrow.
    whenModal([](QWidget *modal) {
        auto *tree = modal->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        for (int column = 0; column < 4; ++column)
            tree->header()->resizeSection(column, 30);
        static_cast<QDialog *>(modal)->reject();
    });
    prompter.saveFileName(request);

    whenModal([&name](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // 677 x 508 pixels at 96 DPI.
        EXPECT_GE(dialog->width(), 677 * dialog->logicalDpiX() / 96 - 1);
        EXPECT_GE(dialog->height(), 508 * dialog->logicalDpiY() / 96 - 1);
        auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), name);
        // The name box must be at least as wide as the whole default name in its font.
        EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(name)) << box->width();
        auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        const QFontMetrics metrics(tree->font());
        // Each column must be wider than its matching text: a name, a size, a type, and a date in
        // the locale's short format.
        const QString date =
            QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
        const QString texts[] = {QStringLiteral("Q-3831-SE-REV-C"), QStringLiteral("128.88 GB"),
                                 QStringLiteral("Folder"), date};
        for (int column = 0; column < 4; ++column)
            EXPECT_GT(tree->header()->sectionSize(column), metrics.horizontalAdvance(texts[column]))
                << "column " << column << " at " << dialog->logicalDpiX() << " DPI";
        dialog->reject();
    });
    prompter.saveFileName(request);
}

// setUrlHandler finds the open slot by name, so the class needs Q_OBJECT and the moc include at
// the end.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

TEST(DesktopDocumentOpener, OpensExistingFilesOnly)
{
    QTemporaryDir dir;
    QFile manual(dir.filePath("Manual.pdf"));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();

    UrlCatcher catcher;   // stands in for the desktop's viewer
    // File URLs now reach catcher.open instead of the desktop's viewer.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    DesktopDocumentOpener opener;
    EXPECT_TRUE(opener.openDocument(manual.fileName()));
    // A missing file gives false and must never reach the handler, which the count of one below
    // checks.
    EXPECT_FALSE(opener.openDocument(dir.filePath("missing.pdf")));
    // Removed before the catcher goes out of scope.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(manual.fileName()));
}

} // namespace

#include "gui_platform_test.moc"
