#include "vcl/Label.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>

namespace vcl {
namespace {

// A label to assistive technology: named by what it shows, unless it has a name of its own, and related
// to the caption that heads it and to the field it names.
class AccessibleLabel : public QAccessibleWidget {
public:
    explicit AccessibleLabel(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override
    {
        return Label()->IsStatus() ? QAccessible::StatusBar : QAccessible::StaticText;
    }

    QString text(QAccessible::Text kind) const override
    {
        const TLabel* label = Label();
        if (kind == QAccessible::Name && label->accessibleName().isEmpty())
            return ShownCaption(*label);
        return QAccessibleWidget::text(kind);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        const auto add = [&](QObject* other, QAccessible::Relation relation) {
            if (other && (match & relation))
                if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(other))
                    found.append({interface, relation});
        };
        const TLabel* label = Label();
        // "Is the label of this one": the heading; "is labelled by this one": the headed and the field.
        add(label->Heading(), QAccessible::Label);
        for (TLabel* headed : label->Headed())
            add(headed, QAccessible::Labelled);
        add(label->buddy(), QAccessible::Labelled);
        return found;
    }

private:
    const TLabel* Label() const { return static_cast<const TLabel*>(widget()); }

    // The caption as it shows: with a focus control, the "&" marking a letter is not drawn.
    static QString ShownCaption(const TLabel& label)
    {
        const QString caption = label.Caption();
        if (!label.buddy())
            return caption;
        QString shown;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
                ++i;
            shown.append(caption[i]);
        }
        return shown;
    }
};

QAccessibleInterface* AccessibleLabelFactory(const QString&, QObject* object)
{
    if (auto* label = dynamic_cast<TLabel*>(object))
        return new AccessibleLabel(label);
    return nullptr;
}

} // namespace

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    // Under a name of its own, the caption is the description, and a new one tells the reader of it.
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

void TLabel::SetHeading(TLabel* heading)
{
    heading_ = heading;
}

QList<TLabel*> TLabel::Headed() const
{
    QList<TLabel*> headed;
    if (parentWidget()) {
        // Not findChildren<TLabel*>: without a meta-object of its own, every QLabel would pass for one.
        for (QObject* sibling : parentWidget()->children()) {
            auto* label = dynamic_cast<TLabel*>(sibling);
            if (label && label->Heading() == this)
                headed.append(label);
        }
    }
    return headed;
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
