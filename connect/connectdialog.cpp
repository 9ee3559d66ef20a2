// Construction of the main window and its life cycle.
#include "connectdialog.h"

#include "appinfo.h"
#include "qgrip.h"
#include "styles.h"
#include "titlebar.h"
#include "ui_ConnectDialog.h"
#include "windowchrome.h"

#include <QCoreApplication>

namespace {

// The eight resize handles around the window: kind, position and layout.
void addGrips(Ui::ConnectDialog *ui)
{
    const QString fill = QStringLiteral("#40444b");
    const QString border = QStringLiteral("#202225");
    auto grip = [&](int kind, int position) {
        return new QGrip(kind, position, fill, border);
    };

    ui->top_h_layout->addWidget(grip(GripCorner, GripTopLeft));
    ui->top_h_layout->addWidget(grip(GripHorizontalEdge, GripTop));
    ui->top_h_layout->addWidget(grip(GripCorner, GripTopRight));
    ui->left_v_layout->addWidget(grip(GripVerticalEdge, GripLeft));
    ui->right_v_layout->addWidget(grip(GripVerticalEdge, GripRight));
    ui->bottom_h_layout->addWidget(grip(GripCorner, GripBottomLeft));
    ui->bottom_h_layout->addWidget(grip(GripHorizontalEdge, GripBottom));
    ui->bottom_h_layout->addWidget(grip(GripCorner, GripBottomRight));
}

} // namespace

ConnectDialog::ConnectDialog(QObject *tray) : QDialog(nullptr), ui(new Ui::ConnectDialog)
{
    ui->setupUi(this);
    connect(this, SIGNAL(minimizeToTray()), tray, SLOT(minimizedToTray()));

    semiBoldFont = resourceFont(semiBoldFontPath());
    semiBoldFont.setStyleStrategy(QFont::PreferAntialias);
    regularFont = resourceFont(QStringLiteral(":/fonts/Poppins-Regular.ttf"));
    ui->btn_workspace_name->setFont(semiBoldFont);

    ui->v_layout->insertWidget(0, new Titlebar(this));

    ui->tabBarWidget->setStyleSheet(QStringLiteral("background-color: #32353b;"));
    ui->tabBarWidget->hide();
    ui->scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea{border: 0; background-color: #202225;}"));
    ui->gridLayout->setSpacing(0);

    addGrips(ui);

    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);

    ui->versionText->setText(QString::fromLatin1(lfVersionText));
    ui->versionText->setStyleSheet(QStringLiteral("color: #777; padding: 0; margin: 0;"));

    show();
}

ConnectDialog::~ConnectDialog()
{
    delete ui;
}

void ConnectDialog::exit()
{
    QCoreApplication::quit();
}

void ConnectDialog::doHide()
{
    Q_EMIT minimizeToTray();
    close();
}
