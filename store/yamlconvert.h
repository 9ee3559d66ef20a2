// Conversions between the Qt value types used by the tray and yaml-cpp nodes.
// Every value the credential store reads or writes goes through these.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <yaml-cpp/yaml.h>

namespace YAML {

// A string is a scalar holding its UTF-8 bytes. Decoding accepts scalars only:
// a null, a sequence or a mapping is not a string.
template <> struct convert<QString>
{
    static Node encode(const QString &rhs) { return Node(rhs.toStdString()); }

    static bool decode(const Node &node, QString &rhs)
    {
        if (!node.IsScalar())
            return false;
        rhs = QString::fromStdString(node.Scalar());
        return true;
    }
};

// A list of strings is a sequence of scalars, in list order. Decoding accepts a
// defined sequence only; the target is emptied and receives every item as a
// string. An item that is not a scalar makes the decoding throw
// YAML::TypedBadConversion<QString> (the target is then partly filled).
template <> struct convert<QList<QString>>
{
    static Node encode(const QList<QString> &rhs)
    {
        Node node(NodeType::Sequence);
        for (const QString &item : rhs)
            node.push_back(item);
        return node;
    }

    static bool decode(const Node &node, QList<QString> &rhs)
    {
        if (!node.IsDefined() || !node.IsSequence())
            return false;
        rhs.clear();
        for (const Node &item : node)
            rhs.append(item.as<QString>());
        return true;
    }
};

// A string map is a mapping of scalar pairs, in key order. Decoding (which the
// store itself does not need) accepts a mapping whose keys and values are all
// scalars; any other item makes it throw YAML::TypedBadConversion<QString>.
template <> struct convert<QMap<QString, QString>>
{
    static Node encode(const QMap<QString, QString> &rhs)
    {
        Node node(NodeType::Map);
        for (auto it = rhs.cbegin(); it != rhs.cend(); ++it)
            node.force_insert(it.key(), it.value());
        return node;
    }

    static bool decode(const Node &node, QMap<QString, QString> &rhs)
    {
        if (!node.IsDefined() || !node.IsMap())
            return false;
        rhs.clear();
        for (auto it = node.begin(); it != node.end(); ++it)
            rhs.insert(it->first.as<QString>(), it->second.as<QString>());
        return true;
    }
};

} // namespace YAML
