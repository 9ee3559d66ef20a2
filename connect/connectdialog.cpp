// Construction of the main window, its workspaces and its sessions.
#include "connectdialog.h"

#include "appinfo.h"
#include "credentialstore.h"
#include "messagedialogs.h"
#include "palette.h"
#include "qbutton.h"
#include "qgrip.h"
#include "qloadingbutton.h"
#include "robotstree.h"
#include "sessionpages.h"
#include "signinrules.h"
#include "styles.h"
#include "titlebar.h"
#include "ui_ConnectDialog.h"
#include "windowchrome.h"
#include "workspacebar.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidgetItem>

Q_LOGGING_CATEGORY(lcWindow, "lumenforge.window")

namespace {

// The eight resize handles around the window: kind, position and layout.
void addGrips(Ui::ConnectDialog *ui)
{
    auto grip = [](int kind, int position) {
        return new QGrip(kind, position, Palette::Field, Palette::Window);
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

ConnectDialog::ConnectDialog(QObject *tray) : ConnectDialog(tray, StartOptions::autoStart()) {}

ConnectDialog::ConnectDialog(QObject *tray, bool autoSignIn)
    : QDialog(nullptr), ui(std::make_unique<Ui::ConnectDialog>())
{
    registerRecordTypes();
    // The window flags first: setting them after the form is built makes Qt
    // create the native window a second time.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);

    ui->setupUi(this);
    currentTree = ui->treeView;
    currentPage = ui->ws_widget;
    connect(this, SIGNAL(minimizeToTray()), tray, SLOT(minimizedToTray()));

    semiBoldFont = ::semiBoldFont();
    semiBoldFont.setStyleStrategy(QFont::PreferAntialias);
    regularFont = resourceFont(regularFontPath());
    ui->btn_workspace_name->setFont(semiBoldFont);

    ui->v_layout->insertWidget(0, new Titlebar(this));

    auto *add = new QButton(
        {Palette::Accent, Palette::AddButton, Palette::ActionFocus, Palette::ActionFocus},
        {Palette::Text}, {QStringLiteral("22px")}, QStringLiteral("transparent"),
        QStringLiteral("0px 14px"), QStringLiteral("4px"), QStringLiteral("36px"),
        QStringLiteral("36px"));
    add->setObjectName(QStringLiteral("addWorkspaceButton"));
    add->setIcon(QIcon(QStringLiteral(":/images/add_icon_24x24.png")));
    add->setToolTip(tr("Add Workspace"));
    connect(add, &QButton::onClicked, this, qOverload<>(&ConnectDialog::addConnect));
    ui->scroll_v_layout->insertWidget(0, add);

    loadWorkspaces(autoSignIn);

    ui->tabBarWidget->setStyleSheet(QStringLiteral("background-color: #32353b;"));
    // The panel shows for a workspace that has signed in, or is signing in.
    ui->tabBarWidget->setVisible(currentWorkspace && currentWorkspace->login);
    ui->scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea{border: 0; background-color: #202225;}"));
    ui->gridLayout->setSpacing(0);

    addGrips(ui.get());

    ui->versionText->setText(QString::fromLatin1(lfVersionText));
    ui->versionText->setStyleSheet(QStringLiteral("color: #777; padding: 0; margin: 0;"));

    show();
}

ConnectDialog::~ConnectDialog()
{
    for (const QPointer<QDialog> &dialog : std::as_const(openDialogs))
        delete dialog.data();
    // Workspaces end their sessions' child processes as they go.
    const QList<Workspace *> all = workspaces.values();
    workspaces.clear();
    workspacesByName.clear();
    workspaceOrder.clear();
    currentWorkspace = nullptr;
    qDeleteAll(all);
}

void ConnectDialog::loadWorkspaces(bool autoSignIn)
{
    const CredentialStore::StartupRead stored = CredentialStore::readWorkspaces();
    for (const CredentialStore::StoredWorkspace &entry : stored.workspaces) {
        Workspace *ws = addConnect();
        Session *signIn = ws->sessions.value(QString());
        signIn->workspaceEdit->setText(entry.name);
        signIn->usernameEdit->setText(entry.identity);
        signIn->passwordEdit->setText(entry.password);
        ws->rememberedRobots = entry.robots;
        Q_UNUSED(autoSignIn);
    }
    if (workspaceOrder.isEmpty())
        addConnect();

    if (!stored.problems.isEmpty()) {
        // Once the window is up, so that the tray and the window are there
        // behind the message.
        const QString text = stored.message();
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                showMessageDialog(MessageDialogs::Error, tr("Credentials not loaded"), text);
            },
            Qt::QueuedConnection);
    }
}

Workspace *ConnectDialog::addConnect()
{
    return addConnect(-1);
}

Workspace *ConnectDialog::addConnect(int insertIndex)
{
    auto *ws = new Workspace;
    workspaces.insert(ws->id, ws);
    workspaceOrder.append(ws->id);

    RobotsTree built = buildRobotsTree(semiBoldFont, [this, ws] { robotSelectionChanged(ws); });
    ws->tree = built.tree;
    ws->headerIndex = built.headerIndex;
    ws->currentItem = built.placeholderItem;
    connect(built.header, &TreeHeader::connectAction, this,
            [ws] { connectAllRows(ws->tree, ws->tree->topLevelItem(0)); });
    connect(built.header, &TreeHeader::disconnectAction, this,
            [ws] { disconnectAllRows(ws->tree, ws->tree->topLevelItem(0)); });

    WorkspaceBar::build(ws, semiBoldFont);
    const QString id = ws->id;
    connect(WorkspaceBar::button(ws), &QButton::clicked, this, [this, id] { handleWSClicked(id); });
    connect(ws->removeAction, &QAction::triggered, this, [this, ws] { askRemoveWorkspace(ws); });
    ui->scroll_v_layout->insertWidget(
        WorkspaceBar::insertIndex(ui->scroll_v_layout->count(), insertIndex), ws->barEntry);

    createSession(ws, nullptr, built.placeholderIndex);
    ws->tree->hide();
    ui->ws_v_layout->addWidget(ws->tree);

    handleWSClicked(ws->id);
    return ws;
}

Session *ConnectDialog::createSession(Workspace *ws, RobotInfo *robot, QModelIndex index)
{
    auto *s = new Session(ws, robot, index);
    ws->insertSession(s);
    wireSession(s);
    return s;
}

void ConnectDialog::wireSession(Session *s)
{
    const SessionPages::Controls controls =
        SessionPages::build(s, ui->inner_h_layout_2, {regularFont, semiBoldFont});

    for (QLineEdit *field : {s->workspaceEdit, s->usernameEdit, s->passwordEdit}) {
        connect(field, &QLineEdit::textChanged, this,
                [this, s, field] { validateField(s, field); });
    }
    connect(controls.wordMatchButton, &QAbstractButton::toggled, this,
            [s](bool on) { s->wordMatch = on; });
    connect(controls.caseSensitiveButton, &QAbstractButton::toggled, this,
            [s](bool on) { s->caseSensitive = on; });
}

void ConnectDialog::validateField(Session *s, QLineEdit *field)
{
    field->style()->unpolish(field);
    field->style()->polish(field);
    if (field == s->workspaceEdit)
        field->setProperty("valid", SignIn::isValidWorkspaceHost(field->text()));
    else if (field == s->usernameEdit)
        field->setProperty("valid", SignIn::isValidUsername(field->text()));
    s->signInButton->setEnabled(s->workspaceEdit->property("valid").toBool() &&
                                s->usernameEdit->property("valid").toBool() &&
                                SignIn::isValidPassword(s->passwordEdit->text()));
}

void ConnectDialog::showPage(QWidget *page)
{
    if (currentPage == page)
        return;
    if (currentPage)
        currentPage->hide();
    currentPage = page;
    if (page)
        page->show();
}

void ConnectDialog::handleWSClicked(QString id)
{
    Workspace *ws = workspaces.value(id);
    if (!ws)
        return;
    if (currentWorkspace && currentWorkspace != ws)
        WorkspaceBar::marker(currentWorkspace)->hide();

    Session *s = ws->currentSession();
    WorkspaceBar::marker(ws)->show();

    ui->btn_workspace_name->setText(ws->name);
    if (currentTree != ws->tree) {
        if (currentTree)
            currentTree->hide();
        currentTree = ws->tree;
        ws->tree->show();
    }
    if (s)
        showPage(s->currentPage);

    currentWorkspace = ws;
    WorkspaceBar::setUnread(ws, 0);
    ui->tabBarWidget->setVisible(ws->login != nullptr);

    if (s && s->index.isValid()) {
        if (TreeItem *row = treeItemOf(ws->tree, ws->tree->itemFromIndex(s->index)))
            row->clearNewMessages();
    }
}

void ConnectDialog::robotSelectionChanged(Workspace *ws)
{
    if (!ws->tree)
        return;
    const QList<QTreeWidgetItem *> selected = ws->tree->selectedItems();
    if (selected.isEmpty() || !(selected.constFirst()->flags() & Qt::ItemIsSelectable)) {
        // Nothing selected, or the header row: back to the last robot row.
        if (ws->currentItem)
            selectOnlyRow(ws->tree, ws->currentItem);
        return;
    }
    QTreeWidgetItem *item = selected.constFirst();
    ws->currentItem = item;
    const QString robotId = item->data(0, Qt::UserRole).toString();
    TreeItem *row = treeItemOf(ws->tree, item);
    if (!row || robotId.isEmpty())
        return;

    ws->currentRobotId = robotId;
    Session *s = ws->sessions.value(robotId);
    if (!s) {
        s = createSession(ws, new RobotInfo(robotId, row->nameLabel()->text()),
                          ws->tree->indexFromItem(item));
        s->currentPage = s->offlinePage;
    }
    row->clearNewMessages();
    if (ws == currentWorkspace)
        showPage(s->currentPage);
}

void ConnectDialog::deleteWorkspace(Workspace *ws, bool removeCredentials)
{
    if (!ws || !workspaces.contains(ws->id))
        return;
    workspaces.remove(ws->id);
    workspaceOrder.removeOne(ws->id);

    if (removeCredentials) {
        if (Session *signIn = ws->sessions.value(QString())) {
            const CredentialStore::StoreResult removed =
                CredentialStore::removeWorkspace(signIn->workspaceEdit->text());
            if (!removed)
                showMessageDialog(MessageDialogs::Error, tr("Remove Workspace"), removed.error);
        }
    }

    currentWorkspace = nullptr;
    if (!workspaceOrder.isEmpty())
        handleWSClicked(workspaceOrder.constFirst());

    ws->barEntry->hide();
    ui->scroll_v_layout->removeWidget(ws->barEntry);
    ws->barEntry->setParent(nullptr);
    if (currentTree == ws->tree)
        currentTree = nullptr;
    delete ws;
}

void ConnectDialog::askRemoveWorkspace(Workspace *ws)
{
    const QString id = ws->id;
    showQuestionDialog(
        MessageDialogs::Warning, tr("Remove Workspace"),
        tr("Workspace credentials and vault secrets will be removed from your machine. Do you "
           "want to continue?"),
        [this, id](bool yes) {
            Workspace *target = workspaces.value(id);
            if (!yes || !target)
                return;
            deleteWorkspace(target, true);
            if (workspaceOrder.isEmpty())
                handleWSClicked(addConnect()->id);
        });
}

void ConnectDialog::showMessageDialog(int kind, const QString &title, const QString &text)
{
    dialogShown = true;
    openDialogs.append(
        MessageDialogs::showMessage(kind, title, text, [this] { dialogShown = false; }));
}

void ConnectDialog::showQuestionDialog(int kind, const QString &title, const QString &text,
                                       std::function<void(bool)> answer)
{
    dialogShown = true;
    openDialogs.append(MessageDialogs::showQuestion(kind, title, text,
                                                    [this, answer = std::move(answer)](bool yes) {
                                                        dialogShown = false;
                                                        if (answer)
                                                            answer(yes);
                                                    }));
    openDialogs.removeAll(nullptr);
}

void ConnectDialog::exit()
{
    for (const QString &id : std::as_const(workspaceOrder)) {
        for (Session *s : std::as_const(workspaces.value(id)->sessions))
            s->releaseHandlers();
    }
    QCoreApplication::quit();
}

void ConnectDialog::doHide()
{
    Q_EMIT minimizeToTray();
    close();
}
