#include "vcl/Label.h"

#include <algorithm>

#include <QEvent>

namespace vcl {

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    if (!accessibleName().isEmpty())
        setAccessibleDescription(caption);
    FitToCaption();
}

void TLabel::SetFocusControl(QWidget* control)
{
    setBuddy(control);
    // With a focus control the marking "&" is no longer shown, which narrows the caption.
    FitToCaption();
}

void TLabel::SetAccessibleName(const QString& name)
{
    setAccessibleName(name);
    setAccessibleDescription(text());
}

void TLabel::KeepRightOf(TLabel& leader, int gap)
{
    leader.follower_ = this;
    leader_ = &leader;
    ownLeft_ = x();
    gap_ = gap;
    FollowLeader();
}

void TLabel::ShiftHorizontally(int by)
{
    ownLeft_ += by;
    move(x() + by, y());
    FollowLeader();
    if (follower_)
        follower_->FollowLeader();
}

void TLabel::changeEvent(QEvent* event)
{
    TControl<QLabel>::changeEvent(event);
    // A new font changes the text's extent.
    if (event->type() == QEvent::FontChange)
        FitToCaption();
}

void TLabel::FitToCaption()
{
    resize(sizeHint());
    if (follower_)
        follower_->FollowLeader();
}

void TLabel::FollowLeader()
{
    if (!leader_)
        return;
    move(std::max(ownLeft_, leader_->x() + leader_->width() + gap_), y());
}

} // namespace vcl
