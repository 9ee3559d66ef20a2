/*
 * Builds the widgets of a session's four pages (sign-in form, log page, empty page and offline
 * page) and places them in the window's page area, leaving every signal connection to the caller.
 * buildSignIn runs first: it makes the sign-in page the current page and either adds it to the
 * page area or keeps it on a hidden shelf until placeSignIn moves it there. buildRobotPages then
 * makes the other three pages, puts them in front of the sign-in page, and returns in Controls the
 * widgets the caller still has to connect. Icons come from one cache for the whole program, and
 * every page starts hidden, so showing one is up to the caller.
 */
#include "sessionpages.h"

#include "accessibility.h"
#include "elidedtext.h"
#include "hidpi.h"
#include "palette.h"
#include "qbutton.h"
#include "qloadingbutton.h"
#include "records.h"
#include "signinrules.h"
#include "styles.h"
#include "windowtext.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSpacerItem>
#include <QWidgetAction>

namespace SessionPages {

namespace {

// One icon for each image, shared by every page: an icon built for each new
// page keeps its images beyond the page.
QIcon sharedIcon(const QString &path)
{
    // Kept for the life of the program, reachable, so never reported as a leak.
    static auto *const icons = new QHash<QString, QIcon>;
    // A lookup first and an insert only on a miss, so a path asked for twice gives back the same
    // QIcon; entries are never removed, so the cache grows by one for each distinct image path.
    auto found = icons->find(path);
    if (found == icons->end())
        found = icons->insert(path, QIcon(path));
    return *found;
}

// Escape in the log search leaves the search, never the window: the first
// clears the text, the next hands the keyboard to the log view.
class SearchFieldKeys : public QObject
{
public:
    SearchFieldKeys(QLineEdit *searchField, QWidget *view)
        : QObject(searchField), field(searchField), logView(view)
    {
        field->installEventFilter(this);
    }

    // Events on other objects and keys other than Escape return false and go on as usual, so
    // typing is untouched. Both Escape branches return true, so with "error" typed, the first
    // Escape empties the field and only a second one moves focus to the log.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != field || event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return false;
        if (!field->text().isEmpty())
            field->clear();
        else
            logView->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    QLineEdit *field;
    QWidget *logView;
};

// An expanding height takes up spare vertical room; a page with one above and one below its
// content keeps that content centred.
QSpacerItem *verticalSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

QSpacerItem *horizontalSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QLabel *imageLabel(const QString &resource, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(HiDpi::pixmap(resource));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

QLabel *logo(const QString &style, QWidget *parent)
{
    QLabel *label = imageLabel(QStringLiteral(":/images/lumenforge-logo-alt.png"), style, parent);
    label->setAccessibleName(QStringLiteral("Lumenforge"));
    return label;
}

// The green action button of the sign-in and offline pages.
QList<QString> actionBackgrounds(const QString &disabled)
{
    // The sign-in button passes Palette::Disabled and the offline button Palette::Accent as the
    // first entry; the other three colours are the same for both.
    return {disabled, Palette::Action, Palette::ActionHover, Palette::ActionFocus};
}

QWidget *buildSignInPage(Session *s, const Fonts &fonts, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->hide();
    page->setProperty("class", QStringLiteral("connect_widget"));
    // One sheet for the page and its fields: a sheet of each field's own
    // would be parsed and kept for every field of every page.
    static const QString pageStyle =
        QStringLiteral("QWidget{background-color: #36393f; padding: 4px} "
                       "QLabel[fieldLabel=\"true\"]{color: #fff; font-size: 1.1em; "
                       "min-width: 96px; margin-top: 0px} "
                       "QLineEdit{font-size: 1em; color: #fff; background-color: #40444b; "
                       "padding: 4px; border: 1px solid #32353b; border-radius: 4px; "
                       "min-width: 180px;} QLineEdit[text=\"\"]{color: #c0cdda} ") +
        toolTipStyle();
    // The static sheet is built on the first call, with toolTipStyle() appended once; every later
    // sign-in page reuses that same string.
    page->setStyleSheet(pageStyle);

    auto *column = new QVBoxLayout(page);
    column->addItem(verticalSpacer());
    column->addWidget(logo(QStringLiteral("margin: 2px; margin-bottom: 32px;"), page), 0,
                      Qt::AlignCenter);

    auto *row = new QHBoxLayout;
    row->addItem(horizontalSpacer());
    auto *form = new QFormLayout;
    form->setVerticalSpacing(12);
    form->setHorizontalSpacing(24);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addLayout(form);
    row->addItem(horizontalSpacer());
    column->addLayout(row);
    column->addItem(verticalSpacer());

    // Each call adds one label and field row to the form, so the order of the calls below fixes
    // the order of the rows. The label becomes the field's buddy and gives the field its
    // accessible name; the field is returned for the session to keep.
    auto addField = [&](const QString &labelText, const QString &placeholder) {
        auto *label = new QLabel(labelText, page);
        label->setFont(fonts.regular);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setProperty("fieldLabel", true);
        auto *edit = new QLineEdit(page);
        edit->setFont(fonts.regular);
        // Input is capped by the shared sign-in rule, so a field can never hold more than
        // SignIn::MaxFieldLength characters.
        edit->setMaxLength(SignIn::MaxFieldLength);
        edit->setPlaceholderText(placeholder);
        form->addRow(label, edit);
        label->setBuddy(edit);
        edit->setAccessibleName(labelText);
        return edit;
    };
    s->workspaceEdit =
        addField(WindowText::tr("Workspace"), WindowText::tr("Enter your workspace"));
    s->workspaceEdit->setObjectName(QStringLiteral("workspaceEdit"));
    s->workspaceEdit->setToolTip(SignIn::exampleWorkspaceHost());
    s->usernameEdit = addField(WindowText::tr("Username"), WindowText::tr("Enter your email"));
    s->usernameEdit->setObjectName(QStringLiteral("usernameEdit"));
    s->passwordEdit = addField(WindowText::tr("Password"), WindowText::tr("Enter your password"));
    s->passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    // Password mode shows placeholder symbols in place of the typed characters while text() still
    // returns the real password.
    s->passwordEdit->setEchoMode(QLineEdit::Password);

    auto *buttonRow = new QWidget(page);
    buttonRow->setMinimumHeight(64);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addItem(horizontalSpacer());
    s->signInButton = new QLoadingButton(
        actionBackgrounds(Palette::Disabled), {Palette::Page, Palette::LightText},
        {QStringLiteral("6px")}, QStringLiteral("transparent"), QStringLiteral("0px"),
        QStringLiteral("8px 16px"), QStringLiteral("64px"), QStringLiteral("0px"));
    s->signInButton->setObjectName(QStringLiteral("signInButton"));
    s->signInButton->setText(WindowText::tr("Sign In"));
    // Its text gives way to the spinner while signing in; its name stays.
    s->signInButton->setAccessibleName(s->signInButton->text());
    s->signInButton->setAnimation(QStringLiteral(":/images/loading.gif"));
    // The button starts disabled, and nothing in this file enables it; the caller has to do that.
    s->signInButton->setEnabled(false);
    buttonLayout->addWidget(s->signInButton);
    form->addRow(buttonRow);
    // Down the form, then to its button, whatever was built before the page.
    QWidget::setTabOrder(s->workspaceEdit, s->usernameEdit);
    QWidget::setTabOrder(s->usernameEdit, s->passwordEdit);
    QWidget::setTabOrder(s->passwordEdit, s->signInButton);
    return page;
}

// A checkable button inside the search field.
QButton *searchToggle(const QString &icon, const QString &toolTip, QWidget *parent)
{
    auto *b = new QButton({QStringLiteral("transparent"), QStringLiteral("transparent"),
                           Palette::Page, QStringLiteral("transparent")},
                          {Palette::Text}, {QStringLiteral("4px")}, QStringLiteral("transparent"),
                          QStringLiteral("0px"), QStringLiteral("4px"), QStringLiteral("0px"),
                          QStringLiteral("0px"));
    b->setParent(parent);
    // Taken from the shared cache, so a search field on every log page does not load the image
    // again.
    b->setIcon(sharedIcon(icon));
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    // Checkable, so each press switches a state that stays until the next press; the caller reads
    // that state through Controls.
    b->setCheckable(true);
    return b;
}

QWidget *buildLogPage(Session *s, const Fonts &fonts, Controls *controls, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->hide();
    page->setStyleSheet(QStringLiteral("background-color: #36393f"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QWidget(page);
    toolbar->setObjectName(QStringLiteral("toolbar_widget"));
    toolbar->setFixedHeight(48);
    toolbar->setStyleSheet(QStringLiteral("QWidget{background-color: #36393f;} "
                                          "QWidget#toolbar_widget{border-bottom: 1px solid "
                                          "#202225;}"));
    auto *bar = new QHBoxLayout(toolbar);
    bar->setSpacing(8);
    bar->setContentsMargins(16, 8, 16, 8);
    auto *robotIcon = new QLabel(toolbar);
    robotIcon->setPixmap(HiDpi::pixmap(QStringLiteral(":/images/robot_icon.png")));
    markDecorative(robotIcon);
    bar->addWidget(robotIcon);
    // The robot program names the robot: plain text, elided to the room the
    // tool bar leaves.
    controls->robotNameLabel = new ElidedLabel(s->robot->name, toolbar);
    controls->robotNameLabel->setFont(fonts.semiBold);
    controls->robotNameLabel->setStyleSheet(QStringLiteral("color: #fff; font-size: 1em;"));
    // It takes the room between the icon and the search field, so that the
    // name is cut only when that room is short.
    bar->addWidget(controls->robotNameLabel, 1);

    auto *search = new QLineEdit(toolbar);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(WindowText::tr("Search"));
    search->setAccessibleName(search->placeholderText());
    search->setStyleSheet(QStringLiteral("QLineEdit{color: #fff; background-color: #40444b; "
                                         "padding: 4px; border: 0; font-size: 1em; "
                                         "min-width: 120px; max-width: 180px;} "
                                         "QLineEdit[text=\"\"]{color: #c0cdda} ") +
                          toolTipStyle());
    // A leading action only shows the magnifier; nothing is connected to it.
    search->addAction(sharedIcon(QStringLiteral(":/images/search_icon.png")),
                      QLineEdit::LeadingPosition);
    controls->wordMatchButton =
        searchToggle(QStringLiteral(":/images/match.png"), WindowText::tr("Word match"), search);
    controls->caseSensitiveButton =
        searchToggle(QStringLiteral(":/images/case.png"), WindowText::tr("Case sensitive"), search);
    // Each toggle is wrapped in a QWidgetAction so it can sit inside the field's trailing edge,
    // word match first and then case.
    for (QButton *toggle : {controls->wordMatchButton, controls->caseSensitiveButton}) {
        auto *action = new QWidgetAction(search);
        action->setDefaultWidget(toggle);
        search->addAction(action, QLineEdit::TrailingPosition);
    }
    controls->searchField = search;
    bar->addWidget(search);

    auto *clear =
        new QButton({QStringLiteral("transparent"), QStringLiteral("transparent"), Palette::Field,
                     Palette::Field},
                    {Palette::Text}, {QStringLiteral("4px")}, Palette::Hover, QStringLiteral("0px"),
                    QStringLiteral("4px"), QStringLiteral("0px"), QStringLiteral("0px"));
    clear->setParent(toolbar);
    clear->setObjectName(QStringLiteral("clearLogsButton"));
    clear->setIcon(sharedIcon(QStringLiteral(":/images/trash_icon.png")));
    clear->setToolTip(WindowText::tr("Clear Logs"));
    clear->setAccessibleName(clear->toolTip());
    controls->clearLogsButton = clear;
    bar->addWidget(clear);
    column->addWidget(toolbar);

    auto *viewFrame = new QWidget(page);
    viewFrame->setStyleSheet(QStringLiteral("background-color: #36393f"));
    auto *frameLayout = new QVBoxLayout(viewFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    s->logView = new QPlainTextEdit(viewFrame);
    s->logView->setObjectName(QStringLiteral("logView"));
    // Read only, and with undo switched off, so lines added to the log neither start an undo
    // history nor can be edited by the user.
    s->logView->setReadOnly(true);
    s->logView->setAccessibleName(WindowText::tr("Robot log"));
    s->logView->setUndoRedoEnabled(false);
    s->logView->setFont(fonts.regular);
    s->logView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    s->logView->setStyleSheet(QStringLiteral(
        "font-size: 1.1em; background-color: #36393f; color: #fff; margin: 0px; padding: 8px; "
        "selection-background-color: #c0cdda; border: 0; "));
    frameLayout->addWidget(s->logView);
    column->addWidget(viewFrame);

    // Owned by the search field through its QObject parent, so the pointer is dropped on purpose.
    new SearchFieldKeys(search, s->logView);
    // Window-wide, but only while this page is shown: a hidden page's
    // shortcuts do not fire.
    auto *find = new QShortcut(QKeySequence::Find, page);
    find->setContext(Qt::WindowShortcut);
    // The search field is the context object, so the connection goes away with it. selectAll()
    // makes the next typed text replace the previous query.
    QObject::connect(find, &QShortcut::activated, search, [search] {
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
    // No handler is connected here; the caller gets it through Controls.findNextShortcut.
    controls->findNextShortcut = new QShortcut(QKeySequence(Qt::Key_F3), page);
    controls->findNextShortcut->setContext(Qt::WindowShortcut);
    return page;
}

// Zero margins and a leading expanding spacer in a QVBoxLayout; callers add their content and a
// trailing spacer, which centres it vertically. Callers also rely on the layout being a
// QVBoxLayout.
QWidget *framedPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->hide();
    page->setStyleSheet(QStringLiteral("background-color: #36393f"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addItem(verticalSpacer());
    return page;
}

QWidget *buildEmptyPage(const Fonts &fonts, QWidget *parent)
{
    QWidget *page = framedPage(parent);
    // The static_cast is valid only because framedPage() always installs a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    column->addWidget(logo(QStringLiteral("margin: 0; margin-bottom: 24px;"), page), 0,
                      Qt::AlignCenter);
    auto *text = new QLabel(WindowText::tr("There are no robots connected."), page);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setFont(fonts.regular);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #fff; font-size: 1em;"));
    column->addWidget(text);
    column->addItem(verticalSpacer());
    return page;
}

QWidget *buildOfflinePage(const Fonts &fonts, Controls *controls, QWidget *parent)
{
    QWidget *page = framedPage(parent);
    auto *column = static_cast<QVBoxLayout *>(page->layout());
    QLabel *offlineImage = imageLabel(QStringLiteral(":/images/robot_offline.png"),
                                      QStringLiteral("margin: 0; margin-bottom: 36px;"), page);
    markDecorative(offlineImage);
    column->addWidget(offlineImage, 0, Qt::AlignCenter);
    auto *text = new QLabel(
        WindowText::tr(
            "This robot is currently offline.\nPlease connect it or select another one."),
        page);
    text->setObjectName(QStringLiteral("offlineText"));
    text->setFont(fonts.regular);
    // Word wrap lets the two-line message break again when the window is narrower than a line.
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #fff; font-size: 1em; margin-bottom: 12px;"));
    column->addWidget(text);

    auto *connect =
        new QButton(actionBackgrounds(Palette::Accent), {Palette::Disabled, Palette::LightText},
                    {QStringLiteral("6px")}, QStringLiteral("transparent"), QStringLiteral("0px"),
                    QStringLiteral("8px 16px"), QStringLiteral("64px"), QStringLiteral("0px"));
    connect->setParent(page);
    connect->setObjectName(QStringLiteral("offlineConnectButton"));
    connect->setText(WindowText::tr("Connect"));
    // Capped at 240 pixels so the button does not stretch across a wide page; AlignHCenter keeps
    // it centred.
    connect->setMaximumWidth(240);
    column->addWidget(connect, 0, Qt::AlignHCenter);
    column->addItem(verticalSpacer());
    controls->offlineConnectButton = connect;
    return page;
}

} // namespace

void buildSignIn(Session *session, QBoxLayout *pageArea, const Fonts &fonts, QWidget *shelf)
{
    // With a shelf the page is a child of the shelf from the start, so it never appears in the
    // page area's widget until it is placed.
    session->signInPage = buildSignInPage(session, fonts, shelf ? shelf : pageArea->parentWidget());
    session->signInPage->hide();
    if (!shelf) {
        pageArea->addWidget(session->signInPage);
    } else {
        // Every new widget asks to be polished from the event loop; one on
        // the shelf is polished when it is first shown, in its place.
        QCoreApplication::removePostedEvents(session->signInPage, QEvent::PolishRequest);
        const QList<QWidget *> parts = session->signInPage->findChildren<QWidget *>();
        for (QWidget *part : parts)
            QCoreApplication::removePostedEvents(part, QEvent::PolishRequest);
    }
    // It becomes the current page even while it is still on the shelf.
    session->currentPage = session->signInPage;
}

void placeSignIn(QWidget *signInPage, QBoxLayout *pageArea)
{
    // A parent other than the page area's widget means the page is still on the shelf; addWidget()
    // reparents it and appends it. A null page or one already placed is left alone.
    if (signInPage && signInPage->parentWidget() != pageArea->parentWidget())
        pageArea->addWidget(signInPage);
}

Controls buildRobotPages(Session *session, QBoxLayout *pageArea, const Fonts &fonts)
{
    Controls controls;
    // All three pages are children of the page area's widget, so they are styled in place.
    session->logPage = buildLogPage(session, fonts, &controls, pageArea->parentWidget());
    session->emptyPage = buildEmptyPage(fonts, pageArea->parentWidget());
    session->offlinePage = buildOfflinePage(fonts, &controls, pageArea->parentWidget());
    // In front of the sign-in page, when there is one.
    int at = session->signInPage ? pageArea->indexOf(session->signInPage) : -1;
    for (QWidget *page : {session->logPage, session->emptyPage, session->offlinePage}) {
        page->hide();
        if (at < 0) {
            pageArea->addWidget(page);
        } else {
            pageArea->insertWidget(at, page);
            ++at;
        }
    }
    // Controls is returned by value and holds only pointers; the widgets belong to the pages that
    // are their parents.
    return controls;
}

} // namespace SessionPages
