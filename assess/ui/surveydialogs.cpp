/*
 * Builds the two modal dialogs of a survey and turns their widgets into plain choices. Each
 * constructor creates its widgets with object names and lays them out in a form above an OK/Cancel
 * box. The caller runs exec() and, on Accepted, reads choice(), which reads the widgets as they
 * stand at that moment. LevelBox gives both level fields of the calibration dialog one decimal and
 * a 0.1 dB step.
 */
#include "assess/ui/surveydialogs.h"

#include "assess/survey.h"
#include "assess/surveyfile.h"
#include "core/texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelzo {

using assess::SurveyText;

namespace {

// The box is parented to the dialog, which owns it; OK ends exec() with Accepted and Cancel with
// Rejected.
QDialogButtonBox* OkCancel(QDialog* d)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

// One decimal, stepping 0.1, over 0 to 200 unless the caller narrows the range afterwards, as the
// reference field does.
QDoubleSpinBox* LevelBox(QWidget* parent, const char* name, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 200);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    box->setValue(value);
    return box;
}

}  // namespace

MarkDialog::MarkDialog(bool stretch, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MarkDialog"));
    setWindowTitle(SurveyText::tr("标记…"));
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("Category"));
    // Each entry shows the category's text but keeps the key itself as item data, which choice()
    // returns, so the stored value does not depend on the language shown.
    for (const char* key : assess::MarkCategories)
        category_->addItem(assess::CategoryText(QLatin1String(key)), QLatin1String(key));
    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("Note"));
    exclude_ = new QCheckBox(SurveyText::tr("排除此段"), this);
    exclude_->setObjectName(QStringLiteral("Exclude"));
    // When a single moment is marked the box stays disabled, and choice() then reports no
    // exclusion even if it was checked.
    exclude_->setEnabled(stretch);
    auto* form = new QFormLayout;
    form->addRow(SurveyText::tr("类别"), category_);
    form->addRow(SurveyText::tr("备注"), note_);
    form->addRow(QString(), exclude_);
    auto* l = new QVBoxLayout(this);
    l->addLayout(form);
    l->addWidget(OkCancel(this));
}

MarkChoice MarkDialog::choice() const
{
    return {category_->currentData().toString(), note_->text().trimmed(), exclude_->isEnabled() && exclude_->isChecked()};
}

CalibrationDialog::CalibrationDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CalibrationDialog"));
    setWindowTitle(SurveyText::tr("校准检查…"));
    reference_ = LevelBox(this, "Reference", 94.0);
    // The range is narrowed after LevelBox set 94.0, so QDoubleSpinBox clamps that value into the
    // calibrator range if it lies outside it.
    reference_->setRange(LowestCalibratorDb, HighestCalibratorDb);
    before_ = new QRadioButton(SurveyText::tr("测量前"), this);
    before_->setObjectName(QStringLiteral("Before"));
    before_->setChecked(true);
    after_ = new QRadioButton(SurveyText::tr("测量后"), this);
    after_->setObjectName(QStringLiteral("After"));
    typed_ = new QCheckBox(SurveyText::tr("仪表显示值 (dB)"), this);
    typed_->setObjectName(QStringLiteral("Typed"));
    measured_ = LevelBox(this, "Measured", 94.0);
    // The field starts disabled and then follows the check box through the toggled connection, so
    // it can be edited only while a typed value is wanted.
    measured_->setEnabled(false);
    connect(typed_, &QCheckBox::toggled, measured_, &QWidget::setEnabled);
    auto* form = new QFormLayout;
    form->addRow(SurveyText::tr("校准器声级 (dB)"), reference_);
    form->addRow(before_, after_);
    form->addRow(typed_, measured_);
    auto* l = new QVBoxLayout(this);
    l->addLayout(form);
    l->addWidget(OkCancel(this));
}

CalibrationChoice CalibrationDialog::choice() const
{
    CalibrationChoice c;
    c.reference = reference_->value();
    c.after = after_->isChecked();
    // Left empty unless the box is checked, which tells the panel to read the meter live; the
    // measured field's value is ignored then.
    if (typed_->isChecked()) c.typed = measured_->value();
    return c;
}

}  // namespace pelzo
