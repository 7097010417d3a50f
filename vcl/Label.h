#pragma once
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>

#include "vcl/Controls.h"

namespace vcl {

// A caption that sizes itself to its text, keeping its left and top.
class TLabel : public TControl<QLabel> {
public:
    explicit TLabel(QWidget* parent);

    // An "&" marks the letter that Alt takes to the focus control; it is not shown ("&&" shows one "&").
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

    // The control this caption names: Alt with the caption's marked letter moves the focus there, and a
    // screen reader reads the caption as the control's name.
    void SetFocusControl(QWidget* control);

    // What a screen reader calls this label; what it shows is then read as its description, and a change
    // of it is announced.
    void SetAccessibleName(const QString& name);

    // The caption that says what this label shows ("Pozice:" for a number): a screen reader finds this
    // label labelled by it.
    void SetHeading(TLabel* heading);
    TLabel* Heading() const { return heading_; }
    // The labels this one is the heading of.
    QList<TLabel*> Headed() const;

    // Whether this label shows some state under a name of its own, so that its caption is the news a
    // screen reader tells when it changes (the status of the latest step).
    void SetStatus(bool status) { status_ = status; }
    bool IsStatus() const { return status_; }

    // Keeps this label where it stands while `leader` (a label on the same line, to its left) ends at least
    // `gap` pixels before it; where the leader's caption grows longer, this label moves right to keep the gap.
    void KeepRightOf(TLabel& leader, int gap);

    // Moves the label sideways by `by` pixels, its own place beside a leader with it, and a follower with it.
    void ShiftHorizontally(int by);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitToCaption();
    void FollowLeader();

    QPointer<TLabel> heading_;
    bool status_ = false;
    QPointer<TLabel> follower_;
    QPointer<TLabel> leader_;
    int ownLeft_ = 0;
    int gap_ = 0;
};

} // namespace vcl
