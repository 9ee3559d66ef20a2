#pragma once

#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class QButton;
}

// A push button whose whole look comes from its constructor arguments. Each
// list holds one value per state: index 0 disabled, 1 normal, 2 hover,
// 3 focus; a shorter list is completed by repeating its last entry.
class QButton : public QPushButton
{
    Q_OBJECT

public:
    explicit QButton(const QList<QString> &backgrounds = {QStringLiteral("#fff")},
                     const QList<QString> &textColours = {QStringLiteral("#fff")},
                     const QList<QString> &radii = {QStringLiteral("6px")},
                     const QString &focusBorder = QStringLiteral("transparent"),
                     const QString &margin = QStringLiteral("0px"),
                     const QString &padding = QStringLiteral("4px"),
                     const QString &minWidth = QStringLiteral("0px"),
                     const QString &minHeight = QStringLiteral("0px"));
    ~QButton() override;

    // The style sheet built at construction.
    const QString &builtStyle() const { return style; }

signals:
    void onClicked();

public slots:
    void on_QButton_clicked();
    void on_QButton_released();

private:
    std::unique_ptr<Ui::QButton> ui;
    QList<QString> stateBackgrounds;
    QList<QString> stateTextColours;
    QList<QString> stateRadii;
    QString focusBorderColour;
    QString marginValue;
    QString paddingValue;
    QString minWidthValue;
    QString minHeightValue;
    QString style;
};

// The one style template of every QButton, with the placeholders %0 to %15
// and %18 (see fillButtonStyle).
const QString &buttonStyleTemplate();

// A per-state list completed to exactly four entries: missing entries repeat
// the last one, entries past the fourth are dropped, and an empty list gives
// four empty values.
QStringList completeStateList(const QList<QString> &values);

// The style sheet of a button: the completed lists and the five strings filled
// into buttonStyleTemplate() in one pass, so that no value is ever read as a
// placeholder itself.
QString fillButtonStyle(const QList<QString> &backgrounds, const QList<QString> &textColours,
                        const QList<QString> &radii, const QString &focusBorder,
                        const QString &margin, const QString &padding, const QString &minWidth,
                        const QString &minHeight);
