#include "titlebar.h"

#include "qbutton.h"
#include "traysettings.h"
#include "ui_titlebar.h"
#include "windowchrome.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

void toggleMaximized(QWidget *window)
{
    if (window->isVisible()) {
        if (window->isMaximized())
            window->showNormal();
        else
            window->showMaximized();
    } else {
        // Not shown yet: showing it from here would put it on screen before
        // its owner has finished building it.
        window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
    }
    traySettings->setValue(WindowStateKey::fullscreen(), window->isMaximized());
}

static QButton *makeTitleButton(const QString &hover, const QString &focus, const QString &icon,
                                const QString &toolTip)
{
    auto *button = new QButton(
        {QStringLiteral("transparent"), QStringLiteral("transparent"), hover, focus},
        {QStringLiteral("#fff")}, {QStringLiteral("2px")}, QStringLiteral("transparent"),
        QStringLiteral("0px"), QStringLiteral("4px"), QStringLiteral("0px"), QStringLiteral("0px"));
    button->setIcon(QIcon(icon));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    return button;
}

Titlebar::Titlebar(QWidget *parentWindow)
    : QWidget(parentWindow), ui(std::make_unique<Ui::titlebar>()), window(parentWindow)
{
    ui->setupUi(this);

    minimizeBtn = makeTitleButton(QStringLiteral("#292b2f"), QStringLiteral("#202225"),
                                  QStringLiteral(":/images/minimize_icon_24x24.png"),
                                  QCoreApplication::translate("titlebar", "Minimize"));
    maximizeBtn = makeTitleButton(QStringLiteral("#292b2f"), QStringLiteral("#202225"),
                                  QStringLiteral(":/images/maximize_icon_24x24.png"),
                                  QCoreApplication::translate("titlebar", "Maximize"));
    closeBtn = makeTitleButton(QStringLiteral("#c00"), QStringLiteral("#f00"),
                               QStringLiteral(":/images/close_icon_24x24.png"),
                               QCoreApplication::translate("titlebar", "Close"));
    ui->h_title_layout_2->addWidget(minimizeBtn);
    ui->h_title_layout_2->addWidget(maximizeBtn);
    ui->h_title_layout_2->addWidget(closeBtn);

    connect(minimizeBtn, &QButton::onClicked, this, &Titlebar::btn_minimize_clicked);
    connect(maximizeBtn, &QButton::onClicked, this, &Titlebar::btn_maximize_clicked);
    // The window is known only as a widget here: its doHide() slot is found by
    // name.
    connect(closeBtn, SIGNAL(onClicked()), window, SLOT(doHide()));
    window->installEventFilter(this);
    ui->title_logo_2->setAccessibleName(QStringLiteral("Lumenforge"));

    if (storedFullscreen(*traySettings))
        toggleMaximized(window);
    if (const auto stored = storedWindowGeometry(*traySettings)) {
        // The file may hold anything: keep the window on a screen, no larger
        // than the screen and no smaller than the window can be.
        QList<QRect> areas;
        if (const QScreen *primary = QGuiApplication::primaryScreen())
            areas.append(primary->availableGeometry());
        for (const QScreen *screen : QGuiApplication::screens()) {
            if (screen != QGuiApplication::primaryScreen())
                areas.append(screen->availableGeometry());
        }
        const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
        if (const auto geometry = fitWindowGeometry(*stored, minimum, areas))
            window->setGeometry(*geometry);
    }
}

// Out of line: the form class is complete only here.
Titlebar::~Titlebar() = default;

void Titlebar::btn_minimize_clicked()
{
    window->showMinimized();
}

void Titlebar::btn_maximize_clicked()
{
    toggleMaximized(window);
}

bool Titlebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window)
        return false;
    if (event->type() == QEvent::WindowStateChange) {
        // Compared with what is stored, not with the event's old state: on
        // Wayland that is the compositor's last word, which never included
        // a maximise the compositor refused.
        const bool maximized = window->windowState() & Qt::WindowMaximized;
        if (storedFullscreen(*traySettings) != maximized)
            traySettings->setValue(WindowStateKey::fullscreen(), maximized);
        // Screen readers say what the button will do.
        maximizeBtn->setAccessibleName(maximized
                                           ? QCoreApplication::translate("titlebar", "Restore")
                                           : QCoreApplication::translate("titlebar", "Maximize"));
    } else if (event->type() == QEvent::Resize && isWaylandSession() && window->isVisible() &&
               !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // The compositor resized the window (its grips hand the resize over
        // and never see the release): keep the new size. The position is
        // the compositor's own and stays what was restored.
        storeWindowGeometry(*traySettings, window, true);
    }
    return false;
}

void Titlebar::mousePressEvent(QMouseEvent *event)
{
    const QPoint press = roundedPressPoint(event->position());
    pressX = press.x();
    pressY = press.y();
    if (isWaylandSession() && event->button() == Qt::LeftButton && window->windowHandle())
        window->windowHandle()->startSystemMove();
}

void Titlebar::mouseMoveEvent(QMouseEvent *event)
{
    if (window->isMaximized()) {
        window->showNormal();
        pressX = unmaximizedPressX(pressX, event->position().x());
        traySettings->setValue(WindowStateKey::fullscreen(), false);
        return;
    }
    if (pressX >= 0 && pressY >= 0)
        window->move(titlebarDragTarget(window->pos(), event->position(), QPoint(pressX, pressY)));
}

void Titlebar::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    pressX = -1;
    pressY = -1;
    if (mapToGlobal(QPoint(0, 0)).y() < 0)
        toggleMaximized(window);
    storeWindowGeometry(*traySettings, window, false);
}

void Titlebar::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    toggleMaximized(window);
}
