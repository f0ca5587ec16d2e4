/*
 * Builds the About dialog in code: a header with the logo, product name, version and date labels
 * and a controller picture, then a group of read-only library-version boxes, then OK. The
 * constructor only creates and names the widgets. Form_Load, called once at its end, sizes and
 * centres the window and copies the versions from the controller state. The boxes therefore show
 * what the state held when the dialog opened and are not refreshed afterwards. The I/O scan
 * library row appears only for the slot controller type.
 */
#include "gui/app/about_window.h"

#include "core/app/app_texts.h"
#include "core/state/controller_state.h"
#include "gui/resources/resources.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace rigwell::gui {

namespace {
// Adds one caption-and-box row at `row`, with the caption in column 0 and the box in column 1,
// both parented to the frame so they go with it. The label is handed back through labelOut only
// when the caller asks for it.
QLineEdit *libraryBox(QGroupBox *frame, QGridLayout *grid, int row, const QString &caption,
                      const char *name, QLabel **labelOut = nullptr)
{
    auto *label = new QLabel(caption, frame);
    auto *box = new QLineEdit(frame);
    box->setObjectName(QLatin1String(name));
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    if (labelOut)
        *labelOut = label;
    return box;
}
} // namespace

frmAbout::frmAbout(const state::ControllerState &state, const state::SessionState &session, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(app::kProductName);

    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *logo = new QLabel(this);
    logo->setPixmap(ownPicture(QStringLiteral("logo.png")));
    head->addWidget(logo);
    auto *texts = new QVBoxLayout;
    auto *product = new QLabel(app::kProductName, this);
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    product->setFont(big);
    texts->addWidget(product);
    m_lbVersion = new QLabel(this);
    m_lbVersion->setObjectName(QStringLiteral("lbVersion"));
    texts->addWidget(m_lbVersion);
    m_labAPPDate = new QLabel(this);
    m_labAPPDate->setObjectName(QStringLiteral("labAPPDate"));
    texts->addWidget(m_labAPPDate);
    head->addLayout(texts, 1);
    auto *controller = new QLabel(this);
    controller->setPixmap(ownPicture(QStringLiteral("chooser_ethernet_slots.png")));
    head->addWidget(controller);
    layout->addLayout(head);

    auto *frame = new QGroupBox(QStringLiteral("Library Version (for 4988/3500)"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *grid = new QGridLayout(frame);
    m_txtModbusLib = libraryBox(frame, grid, 0, QStringLiteral("Modbus Lib:"), "txtModbusLib");
    m_txtTCPIPLib = libraryBox(frame, grid, 1, QStringLiteral("TCPIP Lib:"), "txtTCPIPLib");
    m_txtPortlaneLib = libraryBox(frame, grid, 2, QStringLiteral("Portlane Lib:"), "txtPortlaneLib");
    m_txtKelvixVersion = libraryBox(frame, grid, 3, QStringLiteral("Kelvix:"), "txtKelvixVersion");
    m_txtIOLibVersion = libraryBox(frame, grid, 4, QStringLiteral("I/O Scan Lib:"), "txtIOLibVersion",
                                   &m_labIOLibVersion);
    // libraryBox has just set m_labIOLibVersion through labelOut. It names only the box, so the
    // label gets its object name here.
    m_labIOLibVersion->setObjectName(QStringLiteral("labIOLibVersion"));
    layout->addWidget(frame);

    m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(m_cmdOK, 0, Qt::AlignRight);

    Form_Load(state, session);
}

void frmAbout::Form_Load(const state::ControllerState &state, const state::SessionState &session)
{
    // Sized first so width() and height() are final before centring. On a 1920x1080 primary screen
    // at the origin, a 400x300 dialog moves to (760, 390).
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    m_lbVersion->setText(app::aboutVersionText());
    // The Kelvix box shows the OS version field.
    const std::pair<QLineEdit *, QString> boxes[] = {{m_txtModbusLib, state.ModbusLibVersion},
                                                     {m_txtTCPIPLib, state.TCPIPLibVersion},
                                                     {m_txtPortlaneLib, state.PortlaneLibVersion},
                                                     {m_txtKelvixVersion, state.OSVersion}};
    for (const auto &[box, text] : boxes) {
        box->setText(text);
        box->setReadOnly(true);
    }
    // The I/O library box is made read-only either way but is filled only for the slot controller,
    // so for any other type it stays empty.
    const bool slotController = session.ControllerType == state::kTypeSlotController;
    m_labIOLibVersion->setVisible(slotController);
    m_txtIOLibVersion->setVisible(slotController);
    m_txtIOLibVersion->setReadOnly(true);
    if (slotController)
        m_txtIOLibVersion->setText(state.IOLibVersion);
    m_labAPPDate->setText(app::aboutDateText());
}

} // namespace rigwell::gui
