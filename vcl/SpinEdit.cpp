/*
 * Reads, steps and checks a whole-number field whose text is its only store: Value parses the text
 * each time and SetValue writes it back. Stepping and leaving the field go through Clamped, while
 * typing is filtered key by key in keyPressEvent and may leave a number out of range or no number
 * at all. IntegerOf is the one parser behind both Value and the check on leaving.
 */
#include "vcl/SpinEdit.h"

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace vcl {
namespace {

// Tab, a click and every reason not listed here count as leaving.
bool LeavesForAnotherControl(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

} // namespace

// An empty text or a lone sign gives nullopt, as does one character that is not an ASCII digit
// after the sign.
std::optional<int> IntegerOf(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Stopping here keeps the 64-bit sum from overflowing on long input. One past INT_MAX is
        // let through because "-2147483648" needs it; without the minus, the range check below
        // refuses 2147483648.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

TSpinEdit::TSpinEdit(QWidget* parent) : TControl<QAbstractSpinBox>(parent)
{
    setAccelerated(false);
    setWrapping(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

int TSpinEdit::Value() const
{
    return IntegerOf(Text()).value_or(minValue_);
}

void TSpinEdit::SetValue(int value)
{
    lineEdit()->setText(QString::number(Clamped(value)));
}

QString TSpinEdit::Text() const
{
    return lineEdit()->text();
}

// A maximum not above the minimum means no range: only the limits of int apply then.
int TSpinEdit::Clamped(long long value) const
{
    if (maxValue_ <= minValue_)
        return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    return static_cast<int>(std::clamp<long long>(value, minValue_, maxValue_));
}

// The sum is made in 64 bits and clamped before it narrows to int: with 0 .. 100 and an increment
// of 10, a step up from 95 gives 105, then 100. A text that is no number steps from MinValue.
void TSpinEdit::stepBy(int steps)
{
    SetValue(Clamped(static_cast<long long>(Value()) + static_cast<long long>(steps) * increment_));
    lineEdit()->selectAll();
}

QValidator::State TSpinEdit::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

void TSpinEdit::fixup(QString&) const {}

bool TSpinEdit::IsAcceptedKey(const QString& typed) const
{
    const QString decimalPoint = QLocale().decimalPoint();
    for (const QChar c : typed) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return false;
        // Control characters pass because keys such as Backspace arrive as text too; Return and
        // line feed are control characters as well, so they are refused first.
        const bool accepted = c.isDigit() && c.unicode() < 0x80                ? true
                              : c == QLatin1Char('+') || c == QLatin1Char('-') ? true
                              : decimalPoint.contains(c)                       ? true
                                                                               : c.category() == QChar::Other_Control;
        if (!accepted)
            return false;
    }
    return true;
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        stepBy(1);
        event->accept();
        return;
    case Qt::Key_Down:
        stepBy(-1);
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only the arrows step.
        event->ignore();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepting the key keeps Return from reaching the parent, where a dialog would press its
        // default button.
        QApplication::beep();
        event->accept();
        return;
    default:
        break;
    }
    // Shortcuts (copy, paste, select all) and keys without a character go to the field as they are.
    if (!event->text().isEmpty() && !(event->modifiers() & Qt::ControlModifier) && !IsAcceptedKey(event->text())) {
        QApplication::beep();
        event->accept();
        return;
    }
    TControl<QAbstractSpinBox>::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    TControl<QAbstractSpinBox>::focusOutEvent(event);
    // Only leaving for another control of the window counts: the field's own context menu, a menu, or
    // another window taking the focus leave the typed text for the user to go on with.
    if (!LeavesForAnotherControl(event->reason()))
        return;
    // A number out of range is brought to the nearer bound; a text that is no number stays.
    if (const std::optional<int> value = IntegerOf(Text()); value && Clamped(*value) != *value)
        SetValue(*value);
}

} // namespace vcl
