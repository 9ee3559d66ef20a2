#include "records.h"

#include "prochandler.h"
#include "robotstree.h"
#include "windowtext.h"

#include <QCoreApplication>
#include <QTreeWidget>
#include <QUuid>
#include <QWidget>

Session::Session(Workspace *owner, RobotInfo *robotInfo, const QModelIndex &rowIndex)
    : workspace(owner), robot(robotInfo ? robotInfo : new RobotInfo), index(rowIndex)
{
}

Session::~Session()
{
    releaseHandlers();
    for (QWidget *page : {signInPage, logPage, emptyPage, offlinePage}) {
        if (page) {
            page->hide();
            page->deleteLater();
        }
    }
    delete robot;
}

void Session::replaceHandlers(QObject *parent)
{
    releaseHandlers();
    robotProc = new ProcHandler(parent, ProcHandler::RobotKind);
    agentProc = new ProcHandler(parent, ProcHandler::AgentKind);
}

void Session::releaseHandlers()
{
    for (ProcHandler **handler : {&robotProc, &agentProc}) {
        if (!*handler)
            continue;
        // Nothing it still emits may reach a session that is going away.
        QObject::disconnect(*handler, nullptr, nullptr, nullptr);
        (*handler)->Kill();
        (*handler)->deleteLater();
        *handler = nullptr;
    }
}

Workspace::Workspace()
    : name(WindowText::tr("Workspace")), id(QUuid::createUuid().toString(QUuid::WithBraces))
{
}

Workspace::~Workspace()
{
    // Sessions first: their handlers must be stopped before anything else goes.
    const QList<Session *> held = sessions.values();
    sessions.clear();
    qDeleteAll(held);
    retired.clear();
    delete login;
    if (tree) {
        // Its signals name this workspace: none may come once it is gone.
        tree->blockSignals(true);
        tree->hide();
        tree->deleteLater();
    }
    if (barEntry) {
        barEntry->hide();
        barEntry->deleteLater(); // owns the badge, the marker, the button and the menu
    }
}

void Workspace::setLogin(const LoginInfo &info)
{
    delete login;
    login = new LoginInfo(info);
}

void Workspace::insertSession(Session *session)
{
    Session *previous = sessions.value(session->robot->id);
    sessions.insert(session->robot->id, session);
    if (previous && previous != session)
        retired.emplace_back(previous);
}

void Workspace::retireSession(Session *session)
{
    const auto found = sessions.constFind(session->robot->id);
    if (found != sessions.constEnd() && *found == session)
        sessions.remove(session->robot->id);
    for (const auto &held : retired) {
        if (held.get() == session)
            return;
    }
    retired.emplace_back(session);
}

void Workspace::releaseAllHandlers()
{
    for (Session *s : std::as_const(sessions))
        s->releaseHandlers();
    for (const auto &s : retired)
        s->releaseHandlers();
}

void Workspace::disposeRetired()
{
    // Taken out first: a session's destructor must not see the list change.
    std::vector<std::unique_ptr<Session>> going;
    going.swap(retired);
    going.clear();
}

void registerRecordTypes()
{
    qRegisterMetaType<Workspace *>();
    qRegisterMetaType<Session *>();
    qRegisterMetaType<RobotInfo *>();
    qRegisterMetaType<QList<RobotInfo *>>();
}
