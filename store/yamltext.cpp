#include "yamltext.h"

#include "credentialfile.h"
#include "storetext.h"

#include <QRegularExpression>

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace CredentialStore {

namespace {

// More nodes than any credentials file holds; reached only by aliases that
// multiply or loop.
constexpr long MaxCompareNodes = 1000000;
// Deeper than the parser accepts; reached only by aliases that loop.
constexpr int MaxCompareDepth = 1024;

// Explicit tags are part of the content; "?" and "!" only say whether a
// scalar was plain or quoted, which the emitter chooses anew.
bool sameTag(const std::string &a, const std::string &b)
{
    const auto nonSpecific = [](const std::string &tag) {
        return tag.empty() || tag == "?" || tag == "!";
    };
    return (nonSpecific(a) && nonSpecific(b)) || a == b;
}

enum class Comparison
{
    Same,
    Different,
    TooLarge,
    TooDeep
};

// Whether two node trees hold the same document: kinds, scalar bytes,
// explicit tags and order. Aliased nodes are compared wherever they appear,
// so `budget` bounds the work for documents whose aliases multiply and
// `depth` the nesting of those whose aliases loop; running out of either
// ends the comparison without an answer.
Comparison compareDocuments(const YAML::Node &a, const YAML::Node &b, long &budget, int depth = 0)
{
    if (--budget < 0)
        return Comparison::TooLarge;
    if (depth > MaxCompareDepth)
        return Comparison::TooDeep;
    if (a.Type() != b.Type() || !sameTag(a.Tag(), b.Tag()))
        return Comparison::Different;
    switch (a.Type()) {
    case YAML::NodeType::Scalar:
        return a.Scalar() == b.Scalar() ? Comparison::Same : Comparison::Different;
    case YAML::NodeType::Sequence:
    case YAML::NodeType::Map: {
        if (a.size() != b.size())
            return Comparison::Different;
        auto j = b.begin();
        for (auto i = a.begin(); i != a.end(); ++i, ++j) {
            Comparison result = Comparison::Same;
            if (a.IsMap()) {
                result = compareDocuments(i->first, j->first, budget, depth + 1);
                if (result == Comparison::Same)
                    result = compareDocuments(i->second, j->second, budget, depth + 1);
            } else {
                result = compareDocuments(*i, *j, budget, depth + 1);
            }
            if (result != Comparison::Same)
                return result;
        }
        return Comparison::Same;
    }
    default:
        return Comparison::Same;
    }
}

// Whether a scalar node holds a string: one created by the program (no tag)
// or read quoted ("!"). A plain scalar read from the file ("?") keeps the
// type a resolving reader gives it, and an explicit tag is its own.
bool holdsString(const YAML::Node &scalar)
{
    const std::string &tag = scalar.Tag();
    return tag.empty() || tag == "!";
}

// Replays the parse events of the emitter's own text of a document into a
// second emitter, walking the document alongside so that each scalar event
// meets its node: a string scalar written plain whose plain form would not
// read as a string is double-quoted; everything else is replayed as it came,
// so the text is otherwise the same. An alias event stands for a node already
// written (yaml-cpp offers no other way to tell which nodes are shared).
class QuotingReplay : public YAML::EventHandler
{
public:
    QuotingReplay(YAML::Emitter &out, const YAML::Node &root) : m_out(out), m_root(root) {}

    void OnDocumentStart(const YAML::Mark &) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark &, YAML::anchor_t anchor) override
    {
        nextNode();
        beginNode();
        writeProperties(std::string(), anchor);
        m_out << YAML::Null;
    }

    void OnAlias(const YAML::Mark &, YAML::anchor_t anchor) override
    {
        nextNode();
        beginNode();
        m_out << YAML::Alias(std::to_string(anchor));
    }

    void OnScalar(const YAML::Mark &, const std::string &tag, YAML::anchor_t anchor,
                  const std::string &value) override
    {
        const YAML::Node node = nextNode();
        if (!node.IsScalar())
            throw std::runtime_error("the written text does not follow the document");
        beginNode();
        if (tag == "?" && holdsString(node) && resolvesToNonString(value))
            m_out << YAML::DoubleQuoted;
        writeProperties(tag, anchor);
        m_out << value;
    }

    void OnSequenceStart(const YAML::Mark &, const std::string &tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override
    {
        startGroup(YAML::NodeType::Sequence, tag, anchor);
        m_out << YAML::BeginSeq;
    }

    void OnSequenceEnd() override
    {
        endGroup();
        m_out << YAML::EndSeq;
    }

    void OnMapStart(const YAML::Mark &, const std::string &tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override
    {
        startGroup(YAML::NodeType::Map, tag, anchor);
        m_out << YAML::BeginMap;
    }

    void OnMapEnd() override
    {
        endGroup();
        m_out << YAML::EndMap;
    }

private:
    struct Group
    {
        YAML::Node node;
        YAML::const_iterator next;
        bool atValue = false; // in a mapping: the key of `next` was taken
    };

    // The document node the next event stands for, in the emitter's order.
    YAML::Node nextNode()
    {
        if (m_groups.empty()) {
            if (m_rootTaken)
                throw std::runtime_error("the written text does not follow the document");
            m_rootTaken = true;
            return m_root;
        }
        Group &group = m_groups.back();
        if (group.next == group.node.end())
            throw std::runtime_error("the written text does not follow the document");
        if (group.node.IsSequence())
            return *group.next++;
        if (!group.atValue) {
            group.atValue = true;
            return group.next->first;
        }
        group.atValue = false;
        return (group.next++)->second;
    }

    // Key and value marks for the emitter, as its own node writer gives them.
    void beginNode()
    {
        if (m_groups.empty() || m_groups.back().node.IsSequence())
            return;
        m_out << (m_groups.back().atValue ? YAML::Key : YAML::Value);
    }

    void writeProperties(const std::string &tag, YAML::anchor_t anchor)
    {
        if (!tag.empty() && tag != "?" && tag != "!")
            m_out << YAML::VerbatimTag(tag);
        if (anchor != YAML::NullAnchor)
            m_out << YAML::Anchor(std::to_string(anchor));
    }

    void startGroup(YAML::NodeType::value type, const std::string &tag, YAML::anchor_t anchor)
    {
        const YAML::Node node = nextNode();
        if (node.Type() != type)
            throw std::runtime_error("the written text does not follow the document");
        beginNode();
        writeProperties(tag, anchor);
        // The node's own style: the text shows how the emitter wrote a node
        // of the default style, which is not always how it wrote it.
        if (node.Style() == YAML::EmitterStyle::Flow)
            m_out << YAML::Flow;
        else if (node.Style() == YAML::EmitterStyle::Block)
            m_out << YAML::Block;
        m_groups.push_back(Group{node, node.begin()});
    }

    void endGroup()
    {
        if (m_groups.empty() || m_groups.back().next != m_groups.back().node.end())
            throw std::runtime_error("the written text does not follow the document");
        m_groups.pop_back();
    }

    YAML::Emitter &m_out;
    const YAML::Node m_root;
    bool m_rootTaken = false;
    std::vector<Group> m_groups;
};

} // namespace

bool hasCredentials(const YAML::Node &doc)
{
    return doc.IsDefined() && doc.IsMap() && lookup(doc, "credentials").IsDefined();
}

YAML::Node parseDocument(const QByteArray &yaml)
{
    return YAML::Load(yaml.toStdString());
}

bool resolvesToNonString(const std::string &text)
{
    // Every form starts with one of these characters, or is empty.
    static const std::string firstCharacters("~nNyYtTfFoO0123456789+-.<=");
    if (text.empty())
        return true;
    if (firstCharacters.find(text.front()) == std::string::npos)
        return false;
    // YAML 1.1 types (null, bool, int, float, timestamp, merge, value) as its
    // type repository writes them and as PyYAML reads them, and the YAML 1.2
    // core schema (null, bool, int, float).
    static const QRegularExpression typed(QStringLiteral(
        R"(\A(?:)"
        // null
        R"(~|null|Null|NULL)"
        // bool
        R"(|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE)"
        R"(|on|On|ON|off|Off|OFF)"
        // int: 1.1 binary, octal, decimal, hexadecimal, base 60
        R"(|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*))"
        R"(|[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+)"
        // int: 1.2 core
        R"(|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+)"
        // float: 1.1 (the repository's and PyYAML's forms), base 60
        R"(|[-+]?(?:[0-9][0-9_]*)?\.[0-9._]*(?:[eE][-+][0-9]+)?)"
        R"(|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\.[0-9_]*)"
        R"(|[-+]?\.(?:inf|Inf|INF)|\.(?:nan|NaN|NAN))"
        // float: 1.2 core
        R"(|[-+]?(?:\.[0-9]+|[0-9]+(?:\.[0-9]*)?)(?:[eE][-+]?[0-9]+)?)"
        // timestamp
        R"(|[0-9]{4}-[0-9]{2}-[0-9]{2})"
        R"(|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2})"
        R"((?:\.[0-9]*)?(?:[ \t]*(?:Z|[-+][0-9]{1,2}(?::[0-9]{2})?))?)"
        // merge key, value key
        R"(|<<|=)"
        R"()\z)"));
    return typed.match(QString::fromStdString(text)).hasMatch();
}

bool isUsableDocument(const YAML::Node &root)
{
    return root.IsDefined() && root.IsMap();
}

void emitString(YAML::Emitter &out, const std::string &text)
{
    if (resolvesToNonString(text))
        out << YAML::DoubleQuoted;
    out << text;
}

bool documentText(const YAML::Node &doc, QByteArray *text, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    YAML::Emitter plain;
    plain << doc;
    if (!plain.good())
        return fail(QString::fromStdString(plain.GetLastError()));
    // The emitter can write text its own parser rejects (a key longer than
    // 1024 characters, for one), or text that reads back differently (it
    // replaces invalid UTF-8 in quoted scalars). Such a text must never
    // replace a readable file: nothing in it may change but the one edit.
    try {
        // Its text again, with the strings that need it quoted.
        std::istringstream plainText(std::string(plain.c_str(), plain.size()));
        YAML::Parser parser(plainText);
        YAML::Emitter out;
        QuotingReplay replay(out, doc);
        parser.HandleNextDocument(replay);
        if (!out.good())
            return fail(QString::fromStdString(out.GetLastError()));
        if (qint64(out.size()) > MaxFileSize) {
            return fail(tr("the changed document would be larger than %1, the most the file "
                           "may hold")
                            .arg(maxFileSizeText()));
        }
        QByteArray emitted(out.c_str(), static_cast<qsizetype>(out.size()));
        long budget = MaxCompareNodes;
        switch (compareDocuments(doc, YAML::Load(emitted.toStdString()), budget)) {
        case Comparison::Same:
            *text = emitted;
            return true;
        case Comparison::Different:
            return fail(tr("the changed document would not read back the same"));
        case Comparison::TooLarge:
            return fail(tr("the changed document is too large to verify: counting each alias "
                           "as a copy, it has more than %L1 values")
                            .arg(MaxCompareNodes));
        case Comparison::TooDeep:
            return fail(tr("the changed document is nested too deeply to verify (more than %1 "
                           "levels, counting each alias as a copy)")
                            .arg(MaxCompareDepth));
        }
        return false;
    } catch (const std::exception &e) {
        if (error)
            *error = tr("the changed document would not read back (%1)").arg(reasonOf(e));
        return false;
    }
}

YAML::Node withValue(const YAML::Node &map, const QString &key, const YAML::Node &value)
{
    YAML::Node copy(YAML::NodeType::Map);
    bool replaced = false;
    if (map.IsDefined() && map.IsMap()) {
        copy.SetStyle(map.Style());
        copy.SetTag(map.Tag());
        for (auto it = map.begin(); it != map.end(); ++it) {
            QString name;
            if (!replaced && YAML::convert<QString>::decode(it->first, name) && name == key) {
                copy.force_insert(it->first, value);
                replaced = true;
            } else {
                copy.force_insert(it->first, it->second);
            }
        }
    }
    if (!replaced)
        copy.force_insert(key, value);
    return copy;
}

QString reasonOf(const std::exception &e)
{
    if (const auto *fileError = dynamic_cast<const FileError *>(&e))
        return fileError->reason();
    if (dynamic_cast<const YAML::BadFile *>(&e))
        return tr("it cannot be opened for reading");
    if (dynamic_cast<const YAML::DeepRecursion *>(&e))
        return tr("its content is nested too deeply");
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return tr("there is not enough memory to read it");
    QString what = QString::fromUtf8(e.what());
    const QString prefix = QStringLiteral("yaml-cpp: ");
    if (what.startsWith(prefix))
        what.remove(0, prefix.size());
    return what;
}

} // namespace CredentialStore
