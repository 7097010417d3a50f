#pragma once
#include <QPlainTextEdit>
#include <QString>

#include "map/TextLines.h"
#include "vcl/Controls.h"

namespace vcl {

// The lines of a memo: 8-bit text in the Central European code page, one entry a line.
class TStrings : public map::TextLines {
public:
    using map::TextLines::Add;
    // Adds `line` in the code page of the lines.
    void Add(const QString& line);

    // Replaces the lines by those of the file at `path` (read by the map file rules). The lines change
    // only when the whole read succeeded. Throws files::OpenError or map::CapacityError.
    void LoadFromFile(const QString& path);
};

// A multi-line text holder. Its lines are the store; the shown text follows them while it is visible.
// Disabled, it shows its text and takes neither the focus nor input.
class TMemo : public TControl<QPlainTextEdit> {
public:
    explicit TMemo(QWidget* parent);

    // The display catches up with changes made through this reference once the current event is done.
    TStrings& Lines();
    const TStrings& Lines() const { return lines_; }

    bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void SetWordWrap(bool wrap);

    // The background; kept when the memo is disabled, whose greyed text stays readable on it.
    void SetColor(const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ScheduleRefresh();
    void Refresh();

    TStrings lines_;
    bool refreshPending_ = false;
    bool refreshing_ = false;
};

} // namespace vcl
