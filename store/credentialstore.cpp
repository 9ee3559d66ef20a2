#include "credentialstore.h"

#include "configpaths.h"
#include "credentialdocument.h"
#include "storetext.h"

namespace CredentialStore {

QString StartupRead::message() const
{
    return problems.join(QLatin1Char('\n'));
}

QString yamlPath()
{
    return ConfigPaths::credentialsYaml();
}

QString jsonPath()
{
    return ConfigPaths::credentialsJson();
}

StoreResult removeWorkspace(const QString &name)
{
    return changeDocument([&name](YAML::Node &doc, bool &write) -> StoreResult {
        if (hasCredentials(doc)) {
            YAML::Node credentials = lookup(doc, "credentials");
            if (credentials.IsSequence()) {
                return failure(unchangedProblem(
                    tr("\"credentials\" is a list instead of a set of workspaces")));
            }
            if (credentials.IsMap() && lookup(credentials, name).IsDefined()) {
                credentials.remove(name);
                return {};
            }
        }
        // Nothing to remove: the file stays exactly as it is.
        write = false;
        return {};
    });
}

StoreResult storeRobots(const QString &name, const QList<QString> &robots)
{
    return changeDocument([&name, &robots](YAML::Node &doc, bool & /*write*/) -> StoreResult {
        // The robots belong to an entry the other writer made: a list alone
        // would make an entry without identity or password, which no start
        // can use (and where one just vanished, the file is being
        // rewritten). yaml-cpp would also turn a list into a mapping, or
        // throw on a single value.
        const YAML::Node credentials =
            hasCredentials(doc) ? lookup(doc, "credentials") : YAML::Node();
        if (credentials.IsDefined() && !credentials.IsNull() && !credentials.IsMap())
            return failure(unchangedProblem(tr("\"credentials\" is not a set of workspaces")));
        const YAML::Node entry = credentials.IsDefined() && credentials.IsMap()
                                     ? lookup(credentials, name)
                                     : YAML::Node();
        if (!entry.IsDefined() || entry.IsNull()) {
            return failure(unchangedProblem(
                tr("it holds no entry for the workspace \"%1\" to keep its robots in").arg(name)));
        }
        if (!entry.IsMap()) {
            return failure(
                unchangedProblem(tr("the workspace \"%1\" is not a set of keys").arg(name)));
        }
        // New nodes replace the old ones on the way down: assigning to the
        // old list would also change every alias of it.
        const YAML::Node newEntry = withValue(entry, QStringLiteral("robots"), YAML::Node(robots));
        doc.reset(
            withValue(doc, QStringLiteral("credentials"), withValue(credentials, name, newEntry)));
        return {};
    });
}

StartupRead readWorkspaces()
{
    StartupRead result;
    YAML::Node doc;
    QString error;
    if (!tryLoad(&doc, &error)) {
        result.problems << error + QLatin1Char(' ') + tr("No stored workspace was loaded.");
        return result;
    }
    result = readWorkspaces(doc);
    for (const QString &problem : std::as_const(result.problems))
        qCWarning(lcStore, "%s", qUtf8Printable(problem));
    return result;
}

} // namespace CredentialStore
