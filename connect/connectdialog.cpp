// Construction of the main window, its workspaces and its sessions.
#include "connectdialog.h"

#include "credentialstore.h"
#include "elidedtext.h"
#include "hidpi.h"
#include "lfversion.h"
#include "logappender.h"
#include "messagedialogs.h"
#include "palette.h"
#include "prochandler.h"
#include "qbutton.h"
#include "qgrip.h"
#include "qloadingbutton.h"
#include "robotcontrol.h"
#include "robotstree.h"
#include "sessionpages.h"
#include "signinrules.h"
#include "styles.h"
#include "titlebar.h"
#include "ui_ConnectDialog.h"
#include "windowchrome.h"
#include "workspacebar.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidgetItem>
#include <QUrl>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWindow, "lumenforge.window")

namespace {

// The robots the credentials file keeps to reconnect for the entry `key`;
// nothing when the file has no such entry or cannot be read.
std::optional<QList<QString>> storedRobotsOf(const QString &key)
{
    const CredentialStore::StartupRead stored = CredentialStore::readWorkspaces();
    for (const CredentialStore::StoredWorkspace &entry : stored.workspaces) {
        if (entry.name == key)
            return entry.robots;
    }
    return std::nullopt;
}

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

ConnectDialog::ConnectDialog(QObject *tray, bool autoSignIn)
    : QDialog(nullptr), ui(std::make_unique<Ui::ConnectDialog>())
{
    registerRecordTypes();
    // The window flags first: setting them after the form is built makes Qt
    // create the native window a second time.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlag(Qt::FramelessWindowHint);

    ui->setupUi(this);
    // A form loads its pixmaps from the 1x files: the logo on the form's own
    // first page is loaded again for the screens' pixel ratio.
    ui->label->setPixmap(HiDpi::pixmap(QStringLiteral(":/images/lumenforge-logo-alt.png")));
    // However long a name a child reports, the window stays on its screen.
    keepWithinScreen(this);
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

    // The panels' styles before the workspaces fill them: set afterwards,
    // every tree and page in them would be styled a second time.
    ui->tabBarWidget->setStyleSheet(QStringLiteral("background-color: #32353b;"));
    ui->tabBarWidget->hide();
    ui->scrollArea->setStyleSheet(
        QStringLiteral("QScrollArea{border: 0; background-color: #202225;}"));
    ui->scroll_v_layout->parentWidget()->setStyleSheet(WorkspaceBar::entryStyle());
    ui->gridLayout->setSpacing(0);

    setUpAccessibility();
    listingTimer.setParent(this);
    listingTimer.setObjectName(QStringLiteral("listingTimer"));
    // Armed again after each slice, so that timers that came due during one
    // run before the next.
    listingTimer.setSingleShot(true);
    connect(&listingTimer, &QTimer::timeout, this, &ConnectDialog::continueListings);
    pageShelf = std::make_unique<QWidget>();
    loadWorkspaces(autoSignIn);
    // The panel shows once the current workspace's robots are listed.
    ui->tabBarWidget->setVisible(currentWorkspace && isSignedIn(currentWorkspace));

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

struct ConnectDialog::PendingLoad
{
    ~PendingLoad() { qDeleteAll(built); }

    QList<CredentialStore::StoredWorkspace> entries;
    qsizetype next = 0; // the next entry to build
    // Built, not yet in the bar or the containers (owned here until then).
    QList<Workspace *> built;
    // The entries go in before this workspace (the file's last entry),
    // or at the end of the bar once it has gone.
    QString beforeId;
    bool autoSignIn = false;
};

void ConnectDialog::loadWorkspaces(bool autoSignIn)
{
    CredentialStore::StartupRead stored = CredentialStore::readWorkspaces();
    QList<CredentialStore::StoredWorkspace> &entries = stored.workspaces;
    QList<CredentialStore::StoredWorkspace> later;
    if (entries.size() > LoadAllAtOnce) {
        later = entries.mid(LoadedFirst, entries.size() - LoadedFirst - 1);
        entries.remove(LoadedFirst, later.size());
    }
    // Each workspace would become current as it is added; only the last one
    // built stays so, so it alone is made current, at the end.
    loading = true;
    WorkspaceBar::holdNaming(ui->scroll_v_layout, true);
    QList<Workspace *> loaded;
    for (const CredentialStore::StoredWorkspace &entry : std::as_const(entries))
        loaded.append(addStored(entry, -1));
    loading = false;
    if (later.isEmpty()) {
        WorkspaceBar::holdNaming(ui->scroll_v_layout, false);
    } else {
        pendingLoad = std::make_unique<PendingLoad>(
            PendingLoad{std::move(later), 0, {}, loaded.constLast()->id, autoSignIn});
        loadTimer.setSingleShot(true);
        connect(&loadTimer, &QTimer::timeout, this, &ConnectDialog::loadMoreWorkspaces);
        loadTimer.start(0);
    }
    if (workspaceOrder.isEmpty())
        addConnect();
    else
        handleWSClicked(workspaceOrder.constLast());
    // Only what was stored signs in: a blank entry has nothing to sign in with.
    if (autoSignIn) {
        for (Workspace *ws : std::as_const(loaded))
            handleConnect(ws->sessions.value(QString()), QString());
    }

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

void ConnectDialog::fillStored(Workspace *ws, const CredentialStore::StoredWorkspace &entry)
{
    Session *signIn = ws->sessions.value(QString());
    signIn->workspaceEdit->setText(entry.name);
    signIn->usernameEdit->setText(entry.identity);
    signIn->passwordEdit->setText(entry.password);
    ws->rememberedRobots = entry.robots;
    ws->credentialsKey = entry.name;
}

Workspace *ConnectDialog::addStored(const CredentialStore::StoredWorkspace &entry, int barIndex)
{
    Workspace *ws = addConnect(barIndex);
    fillStored(ws, entry);
    return ws;
}

void ConnectDialog::loadMoreWorkspaces()
{
    if (!pendingLoad)
        return;
    PendingLoad &load = *pendingLoad;
    QElapsedTimer slice;
    slice.start();
    loading = true;
    const qsizetype builtBefore = load.built.size();
    while (load.next < load.entries.size() &&
           (load.built.size() == builtBefore || slice.nsecsElapsed() < LoadSliceNs)) {
        Workspace *ws = buildWorkspace();
        load.built.append(ws);
        fillStored(ws, load.entries.at(load.next++));
    }
    loading = false;
    const bool allBuilt = load.next >= load.entries.size();
    // Every change to the bar lays out all of its entries again: what was
    // built goes in in batches that double up to LoadBatchMost, so that the
    // bar is laid out a few times in all, not once for each slice, and no
    // batch keeps the event loop long.
    QList<Workspace *> placed;
    if (allBuilt || load.built.size() >=
                        std::clamp<qsizetype>(workspaceOrder.size(), LoadedFirst, LoadBatchMost)) {
        placed = std::exchange(load.built, {});
        // Where the file's last entry is: the bar and the order match,
        // after "Add Workspace".
        const qsizetype before = workspaceOrder.indexOf(load.beforeId);
        int barIndex = before < 0 ? -1 : int(before) + 1;
        // A widget shown in a shown parent first lays out its parent and every
        // ancestor: for each entry, the whole window would be laid out. The
        // bar is hidden instead while its entries go in and shown once, with
        // them, before anything is painted; the keyboard stays where it was.
        QWidget *bar = ui->scroll_v_layout->parentWidget();
        const QPointer<QWidget> focused =
            bar->isAncestorOf(focusWidget()) ? focusWidget() : nullptr;
        const bool barShown = bar->isVisible();
        bar->hide();
        for (Workspace *ws : std::as_const(placed)) {
            placeWorkspace(ws, barIndex);
            if (barIndex >= 0)
                ++barIndex;
        }
        bar->setVisible(barShown);
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    }
    const bool signIn = load.autoSignIn;
    if (allBuilt) {
        pendingLoad.reset();
        WorkspaceBar::holdNaming(ui->scroll_v_layout, false);
    } else {
        loadTimer.start(0);
    }
    if (signIn) {
        for (Workspace *ws : std::as_const(placed))
            handleConnect(ws->sessions.value(QString()), QString());
    }
}

bool ConnectDialog::isPendingEntry(const QString &key) const
{
    if (!pendingLoad)
        return false;
    for (qsizetype i = pendingLoad->next; i < pendingLoad->entries.size(); ++i) {
        if (pendingLoad->entries.at(i).name == key)
            return true;
    }
    for (const Workspace *ws : std::as_const(pendingLoad->built)) {
        if (ws->credentialsKey == key)
            return true;
    }
    return false;
}

bool ConnectDialog::isSignedIn(const Workspace *ws) const
{
    for (const Workspace *held : workspacesByName) {
        if (held == ws)
            return true;
    }
    return false;
}

Workspace *ConnectDialog::hostHolder(const QString &host, const Workspace *except) const
{
    for (auto it = workspacesByName.cbegin(); it != workspacesByName.cend(); ++it) {
        if (it.value() != except && it.key().compare(host, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    for (Workspace *ws : workspaces) {
        const Session *signIn = ws->sessions.value(QString());
        if (ws != except && signIn && signIn->signingIn && ws->login &&
            ws->login->workspace.compare(host, Qt::CaseInsensitive) == 0)
            return ws;
    }
    return nullptr;
}

QWidget *ConnectDialog::pageOf(Workspace *ws)
{
    Session *s = ws->currentSession();
    if (!s)
        s = ws->sessions.value(QString());
    return s ? s->currentPage : nullptr;
}

void ConnectDialog::disposeRetiredLater(Workspace *ws)
{
    if (!ws->hasRetired())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, id = ws->id] {
            // Unless the workspace itself went meanwhile, with its sessions.
            if (Workspace *held = workspaces.value(id))
                held->disposeRetired();
        },
        Qt::QueuedConnection);
}

void ConnectDialog::noteSignedIn(Workspace *ws, const QString &host)
{
    forgetSignedIn(ws);
    workspacesByName.insert(host, ws);
}

void ConnectDialog::endConnection(Session *s)
{
    TreeItem *row = rowOf(s);
    doDisconnect(s, false);
    if (row)
        row->showConnection(false);
}

void ConnectDialog::forgetSignedIn(Workspace *ws)
{
    for (auto it = workspacesByName.begin(); it != workspacesByName.end();) {
        if (it.value() == ws)
            it = workspacesByName.erase(it);
        else
            ++it;
    }
}

void ConnectDialog::reportStoreResult(const QString &what, const QString &error, bool ok)
{
    if (ok) {
        storeFailureShown = false;
        return;
    }
    qCWarning(lcWindow).noquote() << what << error;
    if (storeFailureShown)
        return;
    storeFailureShown = true;
    showMessageDialog(MessageDialogs::Error, tr("Credentials not saved"),
                      what + QLatin1Char('\n') + error);
}

Workspace *ConnectDialog::addConnect()
{
    return addConnect(-1);
}

Workspace *ConnectDialog::addConnect(int insertIndex)
{
    Workspace *ws = buildWorkspace();
    placeWorkspace(ws, insertIndex);
    // A stored workspace gets its tree when it is first shown or signs in.
    if (!loading) {
        ensureTree(ws);
        handleWSClicked(ws->id);
    }
    return ws;
}

Workspace *ConnectDialog::buildWorkspace()
{
    auto *ws = new Workspace;
    WorkspaceBar::build(ws, semiBoldFont, ui->scroll_v_layout->parentWidget());
    const QString id = ws->id;
    connect(WorkspaceBar::button(ws), &QButton::clicked, this, [this, id] { handleWSClicked(id); });
    connect(ws->removeAction, &QAction::triggered, this, [this, ws] { askRemoveWorkspace(ws); });
    // Queued: signing out destroys the menu that is still running the action.
    connect(
        ws->signOutAction, &QAction::triggered, this,
        [this, id] {
            // The workspace may have gone before this call came.
            if (Workspace *target = workspaces.value(id))
                signOut(target);
        },
        Qt::QueuedConnection);
    createSession(ws, nullptr, QModelIndex(), true);
    return ws;
}

void ConnectDialog::placeWorkspace(Workspace *ws, int insertIndex)
{
    workspaces.insert(ws->id, ws);
    // The order follows the bar, whose workspaces come after "Add Workspace".
    const int barIndex = WorkspaceBar::insertIndex(ui->scroll_v_layout->count(), insertIndex);
    workspaceOrder.insert(std::clamp<qsizetype>(barIndex - 1, 0, workspaceOrder.size()), ws->id);
    ui->scroll_v_layout->insertWidget(barIndex, ws->barEntry);
    WorkspaceBar::nameAfterHost(ws, ui->scroll_v_layout);
}

void ConnectDialog::ensureTree(Workspace *ws)
{
    if (ws->tree)
        return;
    RobotsTree built = buildRobotsTree(semiBoldFont, [this, ws] { robotSelectionChanged(ws); });
    ws->tree = built.tree;
    ws->tree->setRowFactory([this, ws](QTreeWidgetItem *item) { return makeRow(ws, item); });
    ws->headerIndex = built.headerIndex;
    ws->currentItem = built.placeholderItem;
    connect(built.header, &TreeHeader::connectAction, this, [this, ws] {
        completeListing(ws);
        connectAllRows(ws->tree, ws->tree->topLevelItem(0));
    });
    connect(built.header, &TreeHeader::disconnectAction, this,
            [ws] { disconnectAllRows(ws->tree, ws->tree->topLevelItem(0)); });
    // The sign-in session stands on the placeholder row.
    if (Session *signIn = ws->sessions.value(QString()))
        signIn->index = built.placeholderIndex;
    ws->tree->hide();
    ui->ws_v_layout->addWidget(ws->tree);
}

Session *ConnectDialog::createSession(Workspace *ws, RobotInfo *robot, QModelIndex index,
                                      bool deferPages)
{
    auto *s = new Session(ws, robot, index);
    ws->insertSession(s);
    disposeRetiredLater(ws);
    // A stored workspace's form waits on the shelf until it is shown.
    SessionPages::buildSignIn(s, ui->inner_h_layout_2, {regularFont, semiBoldFont},
                              loading ? pageShelf.get() : nullptr);
    for (QLineEdit *field : {s->workspaceEdit, s->usernameEdit, s->passwordEdit}) {
        connect(field, &QLineEdit::textChanged, this,
                [this, s, field] { validateField(s, field); });
        connect(field, &QLineEdit::returnPressed, this, [this, s] { submitSignIn(s); });
    }
    connect(s->signInButton, &QAbstractButton::clicked, this,
            [this, s] { handleConnect(s, QString()); });
    if (!deferPages)
        ensurePages(s);
    return s;
}

void ConnectDialog::ensurePages(Session *s)
{
    if (s->logPage)
        return;
    const SessionPages::Controls controls =
        SessionPages::buildRobotPages(s, ui->inner_h_layout_2, {regularFont, semiBoldFont});
    s->logAppender = new LogAppender(s->logView, RobotControl::MaxLogLines);
    const auto findNext = [this, s, field = controls.searchField] {
        searchLog(s, field->text());
    };
    connect(controls.searchField, &QLineEdit::returnPressed, this, findNext);
    connect(controls.findNextShortcut, &QShortcut::activated, this, findNext);
    connect(controls.clearLogsButton, &QButton::onClicked, this, [this, s] { doClearLogs(s); });
    connect(controls.offlineConnectButton, &QButton::onClicked, this, [this, s] {
        if (TreeItem *row = rowOf(s))
            row->connectAct()->trigger();
    });
    connect(controls.wordMatchButton, &QAbstractButton::toggled, this,
            [s](bool on) { s->wordMatch = on; });
    connect(controls.caseSensitiveButton, &QAbstractButton::toggled, this,
            [s](bool on) { s->caseSensitive = on; });
}

void ConnectDialog::validateField(Session *s, QLineEdit *field)
{
    QVariant valid;
    if (field == s->workspaceEdit)
        valid = SignIn::isValidWorkspaceHost(field->text());
    else if (field == s->usernameEdit)
        valid = SignIn::isValidUsername(field->text());
    // Re-polished only when what the style sheet looks at changes (the
    // property, or whether the field is empty): polishing a styled field
    // costs far more than the check.
    const bool empty = field->text().isEmpty();
    const bool validChanged = valid.isValid() && field->property("valid") != valid;
    const QVariant polishedEmpty = field->property("polishedEmpty");
    if (validChanged || !polishedEmpty.isValid() || polishedEmpty.toBool() != empty) {
        if (validChanged)
            field->setProperty("valid", valid);
        field->setProperty("polishedEmpty", empty);
        // A field not styled yet (its page not shown yet) is styled with
        // these properties when it is.
        if (field->testAttribute(Qt::WA_WState_Polished)) {
            field->style()->unpolish(field);
            field->style()->polish(field);
        }
    }
    s->signInButton->setEnabled(s->workspaceEdit->property("valid").toBool() &&
                                s->usernameEdit->property("valid").toBool() &&
                                SignIn::isValidPassword(s->passwordEdit->text()));
}

void ConnectDialog::showPage(QWidget *page)
{
    if (currentPage == page)
        return;
    if (page && page->parentWidget() == pageShelf.get())
        SessionPages::placeSignIn(page, ui->inner_h_layout_2);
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
    ensureTree(ws);
    if (currentWorkspace && currentWorkspace != ws)
        WorkspaceBar::marker(currentWorkspace)->hide();

    Session *s = ws->currentSession();
    WorkspaceBar::marker(ws)->show();

    setElidedText(ui->btn_workspace_name, ws->name);
    if (currentTree != ws->tree) {
        if (currentTree)
            currentTree->hide();
        currentTree = ws->tree;
        ws->tree->show();
    }
    // Whatever another workspace showed, the page area now shows this one's.
    showPage(pageOf(ws));

    currentWorkspace = ws;
    WorkspaceBar::setUnread(ws, 0);
    ui->tabBarWidget->setVisible(isSignedIn(ws));

    if (s && s->index.isValid()) {
        if (TreeItem *row = treeItemOf(ws->tree, ws->tree->itemFromIndex(s->index)))
            row->clearNewMessages();
    }
    focusSignInForm(ws);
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
    // A destroyed workspace stays in no index.
    forgetSignedIn(ws);

    // Exactly the entry the workspace was loaded or signed in under; one that
    // never had an entry removes nothing, whatever its fields say.
    bool sharedEntry = isPendingEntry(ws->credentialsKey);
    for (const Workspace *other : std::as_const(workspaces))
        sharedEntry = sharedEntry || other->credentialsKey == ws->credentialsKey;
    // Another entry of the bar still stands for the same credentials (it
    // signed in to the same host): they stay in the file for it.
    if (removeCredentials && !ws->credentialsKey.isEmpty() && !sharedEntry) {
        const CredentialStore::StoreResult removed =
            CredentialStore::removeWorkspace(ws->credentialsKey);
        if (!removed)
            showMessageDialog(MessageDialogs::Error, tr("Remove Workspace"), removed.error);
    }

    if (currentWorkspace)
        WorkspaceBar::marker(currentWorkspace)->hide();
    currentWorkspace = nullptr;
    if (!workspaceOrder.isEmpty())
        handleWSClicked(workspaceOrder.constFirst());

    ws->barEntry->hide();
    ui->scroll_v_layout->removeWidget(ws->barEntry);
    ws->barEntry->setParent(nullptr);
    WorkspaceBar::nameButtons(ui->scroll_v_layout);
    if (currentTree == ws->tree)
        currentTree = nullptr;
    pendingListings.erase(ws->id);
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
            // The answer may come after the workspace signed in or went.
            if (!yes || !target || isSignedIn(target))
                return;
            deleteWorkspace(target, true);
            if (workspaceOrder.isEmpty())
                handleWSClicked(addConnect()->id);
        });
}

void ConnectDialog::showMessageDialog(MessageDialogs::Kind kind, const QString &title,
                                      const QString &text)
{
    PendingDialog dialog;
    dialog.kind = kind;
    dialog.title = title;
    dialog.text = text;
    showDialog(std::move(dialog));
}

void ConnectDialog::showQuestionDialog(MessageDialogs::Kind kind, const QString &title,
                                       const QString &text, std::function<void(bool)> answer)
{
    PendingDialog dialog;
    dialog.question = true;
    dialog.kind = kind;
    dialog.title = title;
    dialog.text = text;
    dialog.answer = std::move(answer);
    showDialog(std::move(dialog));
}

void ConnectDialog::showDialog(PendingDialog dialog)
{
    openDialogs.removeAll(nullptr);
    if (dialogShown) {
        // One at a time: a message waits, joining a waiting one of the same
        // title and kind, so that many failures of one cause read as one.
        if (!dialog.question) {
            for (PendingDialog &waiting : pendingDialogs) {
                if (waiting.question || waiting.kind != dialog.kind ||
                    waiting.title != dialog.title)
                    continue;
                if (!waiting.text.split(QStringLiteral("\n\n")).contains(dialog.text))
                    waiting.text += QStringLiteral("\n\n") + dialog.text;
                return;
            }
        }
        pendingDialogs.append(std::move(dialog));
        return;
    }
    dialogShown = true;
    if (dialog.question) {
        openDialogs.append(
            MessageDialogs::showQuestion(dialog.kind, dialog.title, dialog.text,
                                         [this, answer = std::move(dialog.answer)](bool yes) {
                                             dialogAnswered();
                                             if (answer)
                                                 answer(yes);
                                         }));
    } else {
        openDialogs.append(MessageDialogs::showMessage(dialog.kind, dialog.title, dialog.text,
                                                       [this] { dialogAnswered(); }));
    }
}

void ConnectDialog::dialogAnswered()
{
    dialogShown = false;
    if (pendingDialogs.isEmpty())
        return;
    // After the answer has been acted on, which may make a waiting question moot.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!dialogShown && !pendingDialogs.isEmpty())
                showDialog(pendingDialogs.takeFirst());
        },
        Qt::QueuedConnection);
}

void ConnectDialog::exit()
{
    // Nothing more is built, or signs in, on the way out.
    loadTimer.stop();
    pendingLoad.reset();
    for (Workspace *ws : std::as_const(workspaces)) {
        const QList<Session *> held = ws->sessions.values();
        for (Session *s : held)
            doDisconnect(s, true);
        // The agents, and anything a replaced or retired session still runs.
        ws->releaseAllHandlers();
    }
    // Rows still to go in, and the robots they would reconnect, are dropped.
    listingTimer.stop();
    pendingListings.clear();
    QCoreApplication::quit();
}

void ConnectDialog::doHide()
{
    emit minimizeToTray();
    // QDialog::reject() hides without coming back here through reject().
    QDialog::reject();
}

// ---- Signing in -------------------------------------------------------------

TreeItem *ConnectDialog::rowOf(const Session *s) const
{
    if (!s || !s->workspace->tree || !s->index.isValid())
        return nullptr;
    return treeItemOf(s->workspace->tree, s->workspace->tree->itemFromIndex(s->index));
}

TreeItem *ConnectDialog::rowOf(const Workspace *ws, const QString &robotId) const
{
    if (!ws->tree)
        return nullptr;
    QTreeWidgetItem *header = ws->tree->itemFromIndex(ws->headerIndex);
    for (int i = 0; header && i < header->childCount(); ++i) {
        if (header->child(i)->data(0, Qt::UserRole).toString() == robotId)
            return treeItemOf(ws->tree, header->child(i));
    }
    return nullptr;
}

void ConnectDialog::submitSignIn(Session *s)
{
    const QString typed = s->workspaceEdit->text();
    const QString host = SignIn::completeWorkspaceHost(typed);
    if (host != typed)
        s->workspaceEdit->setText(host); // validation runs again
    if (s->signInButton->isEnabled())
        s->signInButton->click();
}

void ConnectDialog::handleConnect(Session *ws, QString robotId)
{
    Session *s = ws;
    Workspace *owner = s->workspace;
    // What the sign-in brings (its robots, their logs) goes to the tree.
    ensureTree(owner);
    const QString host = s->workspaceEdit->text();
    if (hostHolder(host, owner)) {
        showMessageDialog(MessageDialogs::Error, tr("Already connected"),
                          tr("This workspace is already connected."));
        return;
    }

    s->signInButton->setEnabled(false);
    s->signInButton->setText(QString());
    s->signInButton->start();

    // An earlier robot process of this session is ended, not left running.
    s->replaceHandlers(this);
    if (!robotId.isEmpty()) {
        s->robotProc->SetRobotId(robotId);
        s->agentProc->SetRobotId(robotId);
    }
    wireRobotHandler(s);

    if (robotId.isEmpty()) {
        // The robots to reconnect are those the file keeps for this host,
        // whichever entry of the bar signs in to it and whenever: the robot
        // program keeps them there across sign-ins.
        if (const std::optional<QList<QString>> robots = storedRobotsOf(host))
            owner->rememberedRobots = *robots;
    }

    const LoginInfo login{host, s->usernameEdit->text(), s->passwordEdit->text()};
    owner->setLogin(login);
    s->robotProc->SetPassword(login.password);
    s->agentProc->SetPassword(login.password);
    s->signingIn = robotId.isEmpty();
    s->robotProc->Start(QLatin1String(RobotControl::RobotProgram),
                        RobotControl::robotArguments(login.identity, login.workspace,
                                                     RobotControl::isLocked(s->robot->id)));
}

void ConnectDialog::wireRobotHandler(Session *s)
{
    ProcHandler *proc = s->robotProc;
    connect(
        proc, &ProcHandler::receivedLog, this,
        [this, s](QString time, QString level, QString msg) { receivedLog(s, time, level, msg); });
    connect(proc, &ProcHandler::robotSelected, this,
            [this, s](RobotInfo *robot) { robotSelected(s, robot); });
    connect(proc, &ProcHandler::robotsListed, this,
            [this, s](QList<RobotInfo *> robots) { robotsListed(s, robots); });
    connect(proc, &ProcHandler::loggedIn, this,
            [s](QString wsName) { s->workspace->name = wsName; });
    connect(proc, &ProcHandler::robotConnected, this,
            [this, s](RobotInfo *robot) { robotConnected(s, robot); });
    connect(proc, &ProcHandler::authFailed, this, [this, s] { authFailed(s); });
    connect(proc, &ProcHandler::onExit, this,
            [this, s](int exitCode, QProcess::ExitStatus exitStatus) {
                robotExited(s, exitCode, exitStatus);
            });
    connect(proc, &ProcHandler::startFailed, this, [this, s](QString reason) {
        if (s->signingIn)
            signInEnded(s, reason);
        else
            robotStartFailed(s, reason);
    });
    // An answer the child cannot be given as one line: this attempt cannot
    // go on.
    connect(proc, &ProcHandler::inputRefused, this, [this, s](QString reason) {
        if (s->signingIn) {
            signInEnded(s, reason);
            if (s->robotProc)
                s->robotProc->Kill();
        } else if (!s->robot->id.isEmpty()) {
            connectionFailed(s, tr("The robot %1 cannot be connected.").arg(s->robot->name) +
                                    QLatin1Char('\n') + reason);
        }
    });
}

void ConnectDialog::robotStartFailed(Session *s, const QString &reason)
{
    connectionFailed(s, tr("The robot %1 could not be started.").arg(s->robot->name) +
                            QLatin1Char('\n') + reason);
}

void ConnectDialog::connectionFailed(Session *s, const QString &text)
{
    Workspace *ws = s->workspace;
    // Nothing more of this attempt reaches the window: its end is told here.
    if (s->robotProc)
        QObject::disconnect(s->robotProc, nullptr, this, nullptr);
    const qsizetype remembered = ws->rememberedRobots.lastIndexOf(s->robot->id);
    if (remembered >= 0)
        ws->rememberedRobots.removeAt(remembered);
    if (ws->sessions.value(s->robot->id) == s)
        endConnection(s);
    // A robot the file keeps for reconnecting (one reconnected at sign-in)
    // leaves the file too, as a connected robot whose program ends does.
    if (remembered >= 0)
        forgetInFile(ws, {s->robot->id});
    showMessageDialog(MessageDialogs::Error, tr("Connection failed"), text);
}

void ConnectDialog::forgetInFile(Workspace *ws, const QList<QString> &ids)
{
    if (ws->credentialsKey.isEmpty())
        return;
    const std::optional<QList<QString>> inFile = storedRobotsOf(ws->credentialsKey);
    if (!inFile || std::none_of(ids.begin(), ids.end(),
                                [&](const QString &id) { return inFile->contains(id); }))
        return;
    const CredentialStore::StoreResult saved =
        CredentialStore::storeRobots(ws->credentialsKey, ws->rememberedRobots);
    reportStoreResult(tr("The robots to reconnect were not saved."), saved.error, saved.ok);
}

void ConnectDialog::resetSignInButton(Session *s)
{
    s->signingIn = false;
    s->signInButton->stop();
    s->signInButton->setText(tr("Sign In"));
    s->signInButton->setEnabled(true);
}

void ConnectDialog::signInEnded(Session *s, const QString &reason)
{
    resetSignInButton(s);
    validateField(s, s->passwordEdit); // enabled as the fields say
    // The host that was tried, whatever the field says by now.
    const QString host =
        s->workspace->login ? s->workspace->login->workspace : s->workspaceEdit->text();
    QString text = tr("The sign-in to %1 did not complete.").arg(host);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    showMessageDialog(MessageDialogs::Error, tr("Connection failed"), text);
}

void ConnectDialog::authFailed(Session *s)
{
    resetSignInButton(s);
    if (!dialogShown) {
        showMessageDialog(MessageDialogs::Error, tr("Connection failed"),
                          tr("Please check your credentials and try again."));
    }
}

void ConnectDialog::robotSelected(Session *s, RobotInfo *robot)
{
    const std::unique_ptr<RobotInfo> owned(robot);
    Workspace *ws = s->workspace;
    ensureTree(ws);
    ws->setLogin({s->workspaceEdit->text(), s->usernameEdit->text(), s->passwordEdit->text()});
    if (ws == currentWorkspace)
        setElidedText(ui->btn_workspace_name, ws->name);
    QTreeWidgetItem *header = ws->tree->itemFromIndex(ws->headerIndex);
    for (int i = 0; header && i < header->childCount(); ++i) {
        QTreeWidgetItem *item = header->child(i);
        if (item->data(0, Qt::UserRole).toString() == robot->id) {
            selectOnlyRow(ws->tree, item);
            item->setForeground(0, QColor(Palette::RobotSelected));
            return;
        }
    }
}

struct ConnectDialog::PendingListing
{
    QList<RobotInfo> robots; // the listed robots without a row, in list order
    qsizetype next = 0;      // the first of them still without one
    // The rows made for them, by robot id.
    QHash<QString, QTreeWidgetItem *> added;
    // A sign-in listing, and the robots to reconnect when it came.
    bool signIn = false;
    QList<QString> remembered;
};

void ConnectDialog::robotsListed(Session *s, QList<RobotInfo *> robots)
{
    QList<RobotInfo> listed;
    for (RobotInfo *robot : robots)
        listed.append(*robot);
    qDeleteAll(robots);

    Workspace *ws = s->workspace;
    // A robot's own connection got a listing instead: the service no longer
    // offers that robot. The rows follow the listing; the workspace's page,
    // its sign-in state and its remembered robots are not this session's.
    const bool forRobot = !s->robot->id.isEmpty();
    ensureTree(ws);
    // An earlier listing still going in is done first, as if it had been
    // built before this one came.
    completeListing(ws);
    QTreeWidgetItem *header = ws->tree->itemFromIndex(ws->headerIndex);
    if (!forRobot) {
        ensurePages(s);
        resetSignInButton(s);
        s->currentPage = s->emptyPage;
        ws->signOutAction->setEnabled(true);
        ws->removeAction->setEnabled(false);
        // Known by the host it signed in with, whatever its field says by now.
        noteSignedIn(ws, ws->login ? ws->login->workspace : s->workspaceEdit->text());
        if (ws->login)
            ws->credentialsKey = ws->login->workspace;
        QButton *button = WorkspaceBar::button(ws);
        button->setText(ws->name.left(2).toUpper());
        button->setToolTip(ws->name);
        if (ws == currentWorkspace) {
            ui->tabBarWidget->show();
            setElidedText(ui->btn_workspace_name, ws->name);
            if (ws->currentRobotId.isEmpty())
                showPage(s->emptyPage);
            focusRobotsAfterSignIn(ws);
        }
        if (QWidget *headerWidget = ws->tree->itemWidget(header, 0))
            headerWidget->setEnabled(true);
    }

    QStringList rowIds;
    QSet<QString> listedIds;
    for (const RobotInfo &robot : std::as_const(listed))
        listedIds.insert(robot.id);
    for (int i = 0; i < header->childCount(); ++i) {
        QTreeWidgetItem *child = header->child(i);
        const QString id = child->data(0, Qt::UserRole).toString();
        rowIds.append(id);
        // A robot offered again after a listing that left it out shows again.
        if (!id.isEmpty() && child->isHidden() && listedIds.contains(id))
            child->setHidden(false);
    }
    const RobotControl::Reconciliation plan = RobotControl::reconcile(rowIds, listed);
    for (int position : plan.rowsToHide)
        header->child(position)->setHidden(true);

    auto listing = std::make_unique<PendingListing>();
    listing->robots = plan.rowsToAdd;
    listing->signIn = !forRobot;
    if (!forRobot)
        listing->remembered = ws->rememberedRobots;
    const bool atOnce = listing->robots.size() <= ListAllAtOnce;
    if (atOnce)
        addListedRows(ws, *listing, nullptr);
    // The header row alone has children; a layout of the whole tree for it
    // only when it was not open yet.
    ws->tree->expandItem(header);

    if (atOnce) {
        finishListing(ws, *listing);
    } else {
        pendingListings[ws->id] = std::move(listing);
        listingTimer.start(0);
    }

    if (forRobot) {
        connectionFailed(s, tr("The workspace no longer offers the robot %1.").arg(s->robot->name));
        return;
    }

    if (s->robotProc)
        s->robotProc->Kill();

    if (ws->login && s->agentProc) {
        s->agentProc->SetPassword(ws->login->password);
        if (!ws->agentStarted) {
            ws->agentStarted = true;
            s->agentProc->Start(QLatin1String(RobotControl::AgentProgram),
                                RobotControl::agentArguments(*ws->login));
        }
    }
}

bool ConnectDialog::isListing(const Workspace *ws) const
{
    return ws && pendingListings.count(ws->id) > 0;
}

bool ConnectDialog::addListedRows(Workspace *ws, PendingListing &listing,
                                  const QElapsedTimer *clock)
{
    // Rows are items only: a row's widget is made when it comes into view or
    // is first asked for (see makeRow).
    QTreeWidgetItem *header = ws->tree->itemFromIndex(ws->headerIndex);
    const RobotControl::LockedRobots locked;
    QList<QTreeWidgetItem *> made;
    made.reserve(clock ? 0 : listing.robots.size() - listing.next);
    while (listing.next < listing.robots.size()) {
        const RobotInfo &robot = listing.robots.at(listing.next++);
        QTreeWidgetItem *item =
            newPendingRow(ws->tree, robot.id, robot.name, locked.contains(robot.id));
        made.append(item);
        listing.added.insert(robot.id, item);
        if (!clock)
            continue;
        // The first insert also makes the widgets of the rows in view.
        if (listing.next == ListFirstRows ||
            (made.size() % 32 == 0 && clock->nsecsElapsed() >= ListSliceNs))
            break;
    }
    // One insert: each one lays out the whole tree.
    if (!made.isEmpty())
        header->addChildren(made);
    return listing.next == listing.robots.size();
}

void ConnectDialog::finishListing(Workspace *ws, PendingListing &listing)
{
    if (!listing.signIn)
        return;
    // Robots connected meanwhile stay on the list; these are back on it
    // once reconnected.
    for (const QString &id : std::as_const(listing.remembered))
        ws->rememberedRobots.removeOne(id);
    QList<QString> dropped;
    for (const QString &id : std::as_const(listing.remembered)) {
        if (TreeItem *row = treeItemOf(ws->tree, listing.added.value(id)))
            row->connectAct()->trigger();
        else
            dropped.append(id);
    }
    // Robots the workspace no longer offers drop out of the list to
    // reconnect: out of the file too, which would otherwise disagree until
    // the next disconnect.
    if (!dropped.isEmpty())
        forgetInFile(ws, dropped);
}

void ConnectDialog::completeListing(Workspace *ws)
{
    const auto found = pendingListings.find(ws->id);
    if (found == pendingListings.end())
        return;
    const std::unique_ptr<PendingListing> listing = std::move(found->second);
    pendingListings.erase(found);
    addListedRows(ws, *listing, nullptr);
    finishListing(ws, *listing);
}

void ConnectDialog::continueListings()
{
    QElapsedTimer clock;
    clock.start();
    while (!pendingListings.empty() && clock.nsecsElapsed() < ListSliceNs) {
        const auto first = pendingListings.begin();
        Workspace *ws = workspaces.value(first->first);
        if (!ws || !ws->tree) {
            pendingListings.erase(first);
            continue;
        }
        if (!addListedRows(ws, *first->second, &clock))
            break;
        const std::unique_ptr<PendingListing> listing = std::move(first->second);
        pendingListings.erase(first);
        // Reconnecting may run anything a connection does, listings included.
        finishListing(ws, *listing);
    }
    if (!pendingListings.empty())
        listingTimer.start();
}

// ---- Robots -----------------------------------------------------------------

TreeItem *ConnectDialog::makeRow(Workspace *ws, QTreeWidgetItem *item)
{
    const QString id = item->data(0, Qt::UserRole).toString();
    auto *row = new TreeItem(item->data(0, RobotNameRole).toString(), ws->tree->viewport());
    markRowConnected(row, false);
    if (RobotControl::isLocked(id)) {
        // Before the row is wired: this asks nothing.
        row->lockAct()->trigger();
        row->setLockIconVisible(true);
    }
    const QModelIndex index = ws->tree->indexFromItem(item);
    // Through the sign-in session, which lives as long as the workspace.
    connect(row, &TreeItem::connectAction, this, [this, ws, id, index] {
        if (Session *lister = ws->sessions.value(QString()))
            doConnectRobot(lister, id, index);
    });
    connect(row, &TreeItem::disconnectAction, this, [this, ws, id] {
        if (Session *target = ws->sessions.value(id))
            doDisconnect(target, false);
    });
    connect(row, &TreeItem::logsAction, this, [this, ws, id] {
        if (Session *target = ws->sessions.value(id))
            doOpenLogs(target);
    });
    connect(row, &TreeItem::clearAction, this, [this, ws, id] {
        if (Session *target = ws->sessions.value(id))
            doClearLogs(target);
    });
    connect(row, &TreeItem::lockAction, this, [this, ws, id](bool locked) {
        if (Session *target = ws->sessions.value(id))
            doLockRobot(target, locked);
        else
            lockRow(ws, id, locked);
    });
    placeRow(ws->tree, item, row);
    return row;
}

void ConnectDialog::doConnectRobot(Session *s, QString id, QModelIndex index)
{
    Workspace *ws = s->workspace;
    QTreeWidgetItem *item = ws->tree->itemFromIndex(index);
    if (item) {
        ws->currentItem = item;
        selectOnlyRow(ws->tree, item);
    }
    ws->currentRobotId = id;

    Session *target = ws->sessions.value(id);
    if (!target) {
        TreeItem *row = item ? treeItemOf(ws->tree, item) : nullptr;
        target = createSession(ws, new RobotInfo(id, row ? row->nameLabel()->text() : id), index);
    }
    if (ws->login) {
        target->workspaceEdit->setText(ws->login->workspace);
        target->usernameEdit->setText(ws->login->identity);
        target->passwordEdit->setText(ws->login->password);
    }
    QString unsendable;
    if (!target->connected && !isSendableLine(id, &unsendable)) {
        // The robot program could never be told which robot: nothing is
        // started, and the row says why it cannot connect.
        const QString text = tr("The robot %1 cannot be connected.").arg(target->robot->name) +
                             QLatin1Char('\n') + unsendable;
        QMetaObject::invokeMethod(
            this,
            [this, wsId = ws->id, id, text] {
                Workspace *held = workspaces.value(wsId);
                if (TreeItem *row = held ? rowOf(held, id) : nullptr) {
                    row->connectAct()->setEnabled(false);
                    row->disconnectAct()->setEnabled(false);
                    row->clearAct()->setEnabled(false);
                    row->setToolTip(text.toHtmlEscaped());
                }
            },
            Qt::QueuedConnection);
        showMessageDialog(MessageDialogs::Error, tr("Connection failed"), text);
        return;
    }
    if (!target->connected) {
        handleConnect(target, id);
        ws->rememberedRobots.append(id);
    }
    target->currentPage = target->logPage;
    if (ws == currentWorkspace)
        showPage(target->logPage);
}

void ConnectDialog::robotConnected(Session *s, RobotInfo *robot)
{
    delete robot;
    TreeItem *row = rowOf(s);
    if (row)
        markRowConnected(row, true);
    s->connected = true;
    if (row)
        row->setLockIconVisible(RobotControl::isLocked(s->robot->id));
    emit connected(s->workspace->name);
}

void ConnectDialog::doDisconnect(Session *s, bool exiting)
{
    Workspace *ws = s->workspace;
    const bool wasConnected = s->connected;
    s->connected = false;
    if (s->robotProc) {
        // What the ended process would still report belongs to no one.
        QObject::disconnect(s->robotProc, nullptr, this, nullptr);
        s->robotProc->Kill();
    }
    if (QTreeWidgetItem *item = s->index.isValid() ? ws->tree->itemFromIndex(s->index) : nullptr)
        item->setForeground(0, QColor(Palette::RobotDisconnected));
    ws->retireSession(s);
    disposeRetiredLater(ws);
    if (TreeItem *row = rowOf(s)) {
        markRowConnected(row, false);
        row->setLockIconVisible(RobotControl::isLocked(s->robot->id));
    }

    if (!exiting && wasConnected) {
        ws->rememberedRobots.removeOne(s->robot->id);
        // The entry the workspace was loaded from or signed in to; never
        // what a field says now.
        const QString key = !ws->credentialsKey.isEmpty() ? ws->credentialsKey
                            : ws->login                   ? ws->login->workspace
                                                          : QString();
        if (!key.isEmpty()) {
            const CredentialStore::StoreResult stored =
                CredentialStore::storeRobots(key, ws->rememberedRobots);
            reportStoreResult(tr("The robots to reconnect were not saved."), stored.error,
                              stored.ok);
        }
    }
    if (exiting)
        return;

    // The robot shown is gone: another robot of the workspace is shown in
    // its place, or, with none left, the workspace's own page.
    Session *signIn = ws->sessions.value(QString());
    const bool wasShown = ws->currentRobotId == s->robot->id;
    if (wasShown && signIn) {
        ws->currentRobotId.clear();
        ensurePages(signIn);
        signIn->currentPage = signIn->emptyPage;
    }
    if (ws->sessions.size() > 1) {
        Session *next = ws->sessions.first();
        if (wasShown) {
            for (Session *held : std::as_const(ws->sessions)) {
                if (!held->robot->id.isEmpty() && held->index.isValid()) {
                    next = held;
                    break;
                }
            }
        }
        if (QTreeWidgetItem *item = ws->tree->itemFromIndex(next->index))
            selectOnlyRow(ws->tree, item);
    }
    if (ws == currentWorkspace)
        showPage(pageOf(ws));
}

void ConnectDialog::robotExited(Session *s, int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!s)
        return;
    if (s->signingIn) {
        signInEnded(s, tr("The robot program ended before it listed the robots."));
        return;
    }
    if (!s->connected) {
        // A robot's own process that ended before the robot connected; the
        // sign-in process, killed once the robots are listed, is no failure.
        if (!s->robot->id.isEmpty() && s->workspace->sessions.value(s->robot->id) == s) {
            const QString how =
                exitStatus == QProcess::CrashExit
                    ? tr("The robot program crashed before the robot connected.")
                    : tr("The robot program ended with status %1 before the robot connected.")
                          .arg(exitCode);
            connectionFailed(s, tr("The robot %1 did not connect.").arg(s->robot->name) +
                                    QLatin1Char('\n') + how);
        }
        return;
    }
    endConnection(s);
}

bool ConnectDialog::switchLock(Workspace *ws, const QString &robotId, bool locked)
{
    const RobotControl::LockResult switched = RobotControl::setLocked(robotId, locked);
    if (!switched)
        showMessageDialog(MessageDialogs::Error, tr("Lock Mode"), switched.error);
    // The row shows what is on disk, whatever was asked.
    if (TreeItem *row = rowOf(ws, robotId)) {
        const bool onDisk = RobotControl::isLocked(robotId);
        if (row->lockAct()->isChecked() != onDisk) {
            row->lockAct()->setChecked(onDisk); // toggling it asks nothing
            row->lockAct()->setText(onDisk ? QCoreApplication::translate("TreeItem", "Unlock")
                                           : QCoreApplication::translate("TreeItem", "Lock"));
        }
    }
    return switched.ok;
}

void ConnectDialog::lockRow(Workspace *ws, const QString &robotId, bool locked)
{
    switchLock(ws, robotId, locked);
    if (TreeItem *row = rowOf(ws, robotId))
        row->setLockIconVisible(RobotControl::isLocked(robotId));
}

void ConnectDialog::doLockRobot(Session *s, bool locked)
{
    if (!s || !s->robot)
        return;
    if (!switchLock(s->workspace, s->robot->id, locked))
        return;
    // A process runs for the robot (connected, or still connecting): it
    // learns of lock mode only when it starts again.
    if (!s->connected && !s->robotProc) {
        if (TreeItem *row = rowOf(s))
            row->setLockIconVisible(locked);
        return;
    }
    const QString text =
        locked ? tr("The robot has to be restarted in order to enable lock mode. Do you want to "
                    "restart now?")
               : tr("The robot has to be restarted in order to disable lock mode. Do you want to "
                    "restart now?");
    const QString wsId = s->workspace->id;
    const QString id = s->robot->id;
    showQuestionDialog(MessageDialogs::Information, tr("Lock Mode"), text,
                       [this, wsId, id](bool yes) {
                           // The workspace may have gone while the question was up.
                           Workspace *ws = workspaces.value(wsId);
                           if (!yes || !ws)
                               return;
                           TreeItem *row = rowOf(ws, id);
                           if (!row)
                               return;
                           row->disconnectAct()->trigger();
                           row->connectAct()->trigger();
                       });
}

// ---- Logs -------------------------------------------------------------------

void ConnectDialog::refreshBadge(Workspace *ws)
{
    int total = 0;
    QTreeWidgetItem *header = ws->tree ? ws->tree->itemFromIndex(ws->headerIndex) : nullptr;
    // A row still without its widget has no unread messages.
    for (int i = 0; header && i < header->childCount(); ++i) {
        if (TreeItem *row = madeRowOf(ws->tree, header->child(i)))
            total += row->newMessageCount();
    }
    WorkspaceBar::setUnread(ws, total);
}

void ConnectDialog::receivedLog(Session *s, QString time, QString level, QString msg)
{
    ensurePages(s);
    Workspace *ws = s->workspace;
    ensureTree(ws);
    TreeItem *row = rowOf(s);
    if (ws != currentWorkspace) {
        if (row)
            row->addNewMessages(1);
        refreshBadge(ws);
    } else if (s->robot->id != ws->currentRobotId && row) {
        row->addNewMessages(1);
    }
    s->logAppender->append(RobotControl::formatLogLine(time, level, msg));
}

void ConnectDialog::searchLog(Session *s, const QString &text)
{
    if (text.isEmpty())
        return;
    s->logAppender->flush(); // the newest lines too
    QTextDocument::FindFlags flags;
    if (s->caseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (s->wordMatch)
        flags |= QTextDocument::FindWholeWords;
    const QTextCursor kept = s->logView->textCursor();
    if (s->logView->find(text, flags))
        return;
    QTextCursor start = kept;
    start.movePosition(QTextCursor::Start);
    s->logView->setTextCursor(start);
    if (s->logView->find(text, flags))
        return;
    s->logView->setTextCursor(kept);
    showMessageDialog(MessageDialogs::Error, tr("Not Found"), tr("Cannot find \"%1\".").arg(text));
}

void ConnectDialog::doClearLogs(Session *s)
{
    ensurePages(s);
    s->logAppender->clear();
}

void ConnectDialog::doOpenLogs(Session *s)
{
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(RobotControl::logDirectory(s->workspace->name, s->robot->name)));
}

// ---- Signing out ------------------------------------------------------------

void ConnectDialog::signOut(Workspace *ws)
{
    if (!workspaces.contains(ws->id))
        return;
    const QList<Session *> held = ws->sessions.values();
    for (Session *s : held) {
        if (s->agentProc)
            s->agentProc->Kill();
        if (!s->robot->id.isEmpty() && s->connected)
            endConnection(s);
    }
    ws->agentStarted = false;
    const int position = ui->scroll_v_layout->indexOf(ws->barEntry);

    std::optional<LoginInfo> kept;
    if (ws->login)
        kept = *ws->login;
    const QString key = ws->credentialsKey;
    forgetSignedIn(ws);

    deleteWorkspace(ws, false);
    Workspace *fresh = addConnect(position);
    // The entry stays in the file; the new form stands for it.
    fresh->credentialsKey = key;
    handleWSClicked(fresh->id);
    if (kept) {
        Session *signIn = fresh->sessions.value(QString());
        signIn->workspaceEdit->setText(kept->workspace);
        signIn->usernameEdit->setText(kept->identity);
        signIn->passwordEdit->setText(kept->password);
    }
}
