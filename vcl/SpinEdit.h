#pragma once
#include <optional>

#include <QAbstractSpinBox>
#include <QString>

#include "vcl/Controls.h"

namespace vcl {

// A number field with spin buttons. Its value is whatever its text reads as, unclamped; only the spin
// buttons, the arrow keys and leaving the field for another control of its window bring it into
// MinValue .. MaxValue.
class TSpinEdit : public TControl<QAbstractSpinBox> {
public:
    explicit TSpinEdit(QWidget* parent);

    // The text read as an integer, without clamping; MinValue when the text is no integer.
    int Value() const;
    // Sets the text to `value` clamped to MinValue .. MaxValue.
    void SetValue(int value);
    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }

    QString Text() const;

    // Spin buttons, arrow keys and the wheel: the value plus steps x Increment, clamped.
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    // Every text is taken as it stands: typing is filtered key by key, a paste is taken whole.
    QValidator::State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Clamped(long long value) const;
    bool IsAcceptedKey(const QString& typed) const;

    int minValue_ = 0;
    int maxValue_ = 100;
    int increment_ = 1;
};

// `text` read as a decimal integer: an optional sign and digits, nothing else, within 32 bits.
std::optional<int> IntegerOf(const QString& text);

} // namespace vcl
