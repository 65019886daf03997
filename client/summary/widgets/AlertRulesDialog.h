// "Alertas": the rules as a table to edit (name, kind, threshold, text, command), with rows added and
// removed. The rules are kept with the profile ("Guardar configuración"). Main thread only.
#pragma once

#include "client/summary/AlertRule.h"

#include <QDialog>

#include <vector>

class QTableWidget;

class AlertRulesDialog : public QDialog {
    Q_OBJECT
public:
    explicit AlertRulesDialog(const std::vector<AlertRule>& rules, QWidget* parent = nullptr);

    // The rules as the table holds them now; a row without a name is named by its description.
    std::vector<AlertRule> rules() const;
    QTableWidget* table() const { return m_table; }
    void addRule(const AlertRule& rule);

private:
    QTableWidget* m_table = nullptr;
};
