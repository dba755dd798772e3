// The two small dialogs of a survey: a marker's category, note and exclusion, and a calibrator
// check's reference level, side, and whether the meter's reading is typed in or read live.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;

namespace pelzo {

struct MarkChoice {
    QString category;  // the stored key
    QString note;
    bool exclude = false;
};

class MarkDialog final : public QDialog {
    Q_OBJECT
public:
    // `stretch`: a stretch is being marked (only a stretch can be excluded).
    MarkDialog(bool stretch, QWidget* parent);
    MarkChoice choice() const;
    QComboBox* category() const { return category_; }
    QLineEdit* note() const { return note_; }
    QCheckBox* exclude() const { return exclude_; }

private:
    QComboBox* category_;
    QLineEdit* note_;
    QCheckBox* exclude_;
};

struct CalibrationChoice {
    double reference = 94.0;
    bool after = false;
    std::optional<double> typed;  // the value from the meter's display; else read 10 live seconds
};

class CalibrationDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CalibrationDialog(QWidget* parent);
    CalibrationChoice choice() const;
    QDoubleSpinBox* reference() const { return reference_; }
    QRadioButton* after() const { return after_; }
    QCheckBox* typed() const { return typed_; }
    QDoubleSpinBox* measured() const { return measured_; }

private:
    QDoubleSpinBox* reference_;
    QRadioButton* before_;
    QRadioButton* after_;
    QCheckBox* typed_;
    QDoubleSpinBox* measured_;
};

}  // namespace pelzo
