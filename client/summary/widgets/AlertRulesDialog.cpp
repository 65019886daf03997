/*
 * Turns a list of alert rules into table rows and back. The constructor builds the widgets and
 * passes each given rule to addRule; rules() later reads the same cells and cell widgets, so the
 * table is the only place where edits live. Accepting or cancelling only sets the dialog's result:
 * rules() answers the same after both, and the caller decides whether to use it.
 */
#include "client/summary/widgets/AlertRulesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels set in the constructor; ColCount, being last, is the
// number of columns.
enum Column { ColName, ColKind, ColThreshold, ColText, ColCommand, ColCount };

// A combo box index is an index into this array: addRule adds the entries in this order and
// rules() looks the kind up by position. A kind left out here would show as the first entry and be
// read back as that one.
const AlertRule::Kind kKinds[] = {AlertRule::Kind::ServerErrors, AlertRule::Kind::PathMatch,
                                  AlertRule::Kind::VisitorRate, AlertRule::Kind::NewCountry};

} // namespace

AlertRulesDialog::AlertRulesDialog(const std::vector<AlertRule>& rules, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Alertas"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral(
        "Cada regla avisa como mucho una vez por minuto: una notificación del escritorio, una línea en el "
        "registro de eventos y, si se indica, una orden (sin intérprete de órdenes; recibe HALVORAN_ALERT_RULE, "
        "HALVORAN_ALERT_MESSAGE y HALVORAN_ALERT_LINE en su entorno). Las reglas se guardan con el perfil."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_table = new QTableWidget(0, ColCount, this);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Nombre"), QStringLiteral("Tipo"), QStringLiteral("Umbral"), QStringLiteral("Texto"), QStringLiteral("Orden")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Añadir"), this);
    auto* remove = new QPushButton(QStringLiteral("Quitar"), this);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] { addRule(AlertRule()); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no row is current, as in an empty table.
        if (m_table->currentRow() >= 0)
            m_table->removeRow(m_table->currentRow());
    });
    for (const AlertRule& rule : rules)
        addRule(rule);
    resize(820, 320);
}

void AlertRulesDialog::addRule(const AlertRule& rule)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, ColName, new QTableWidgetItem(rule.name));
    auto* kind = new QComboBox(m_table);
    for (const AlertRule::Kind k : kKinds) {
        kind->addItem(AlertRule::kindText(k));
        // The entry just added is the last one, so its index is count() - 1.
        if (k == rule.kind)
            kind->setCurrentIndex(kind->count() - 1);
    }
    m_table->setCellWidget(row, ColKind, kind);
    auto* threshold = new QSpinBox(m_table);
    // The range has to come before the value: a spin box starts at 0 to 99 and clamps, so a
    // threshold of 250 set first would become 99.
    threshold->setRange(0, 1000000000);
    threshold->setValue(int(rule.threshold));
    m_table->setCellWidget(row, ColThreshold, threshold);
    m_table->setItem(row, ColText, new QTableWidgetItem(rule.text));
    m_table->setItem(row, ColCommand, new QTableWidgetItem(rule.command));
    m_table->resizeColumnToContents(ColKind);
}

std::vector<AlertRule> AlertRulesDialog::rules() const
{
    std::vector<AlertRule> rules;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        AlertRule rule;
        // currentIndex() is -1 when nothing is selected; max turns that into the first kind
        // instead of an index before the array.
        rule.kind = kKinds[std::max(0, static_cast<QComboBox*>(m_table->cellWidget(row, ColKind))->currentIndex())];
        rule.threshold = static_cast<QSpinBox*>(m_table->cellWidget(row, ColThreshold))->value();
        // A cell can be without an item, which reads as empty. Trimming comes first, so a cell of
        // blanks counts as empty in the checks below.
        auto text = [&](int column) { return m_table->item(row, column) ? m_table->item(row, column)->text().trimmed() : QString(); };
        rule.name = text(ColName);
        rule.text = text(ColText);
        rule.command = text(ColCommand);
        if (rule.kind == AlertRule::Kind::PathMatch && rule.text.isEmpty())
            continue;   // matches every path: surely not meant
        // The name is settled last, so that description() works on a rule whose other fields are
        // already filled in. Rows skipped above make the result shorter than the table, so its
        // indexes are not row numbers.
        if (rule.name.isEmpty())
            rule.name = rule.description();
        rules.push_back(rule);
    }
    return rules;
}
